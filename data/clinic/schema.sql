-- The clinic database as it ships, before the upgrade that the program runs at every start adds the
-- low-vision and aid tables, four examination columns and two saved queries. Dates are ISO text. The
-- schema names no collation of the program's own, so that the engine's standard tools can check, back up
-- and repair the file; the statements that sort or compare text apply UNOCASE themselves.

CREATE TABLE tblPatients (
    patient_id INTEGER PRIMARY KEY AUTOINCREMENT,
    surname TEXT,
    firstname TEXT,
    address1 TEXT,
    address2 TEXT,
    town TEXT,
    cap TEXT,
    prov TEXT,
    codfis TEXT,
    sanitarycardnumber TEXT,
    hospital TEXT,
    phonenumber TEXT,
    mobilenumber TEXT,
    faxnumber TEXT,
    email TEXT,
    note TEXT,
    birthdate DATETIME,
    country_id INTEGER,
    profession_id INTEGER,
    subsidy_id INTEGER,
    entitled_id INTEGER,
    infirmity_id INTEGER,
    sex_id INTEGER,
    usercreator_id INTEGER,
    creationdate DATETIME,
    userupdate_id INTEGER,
    lastupdate DATETIME
);

CREATE INDEX idxPatientsSurname ON tblPatients (surname);
CREATE INDEX idxPatientsFirstname ON tblPatients (firstname);

CREATE TABLE tblExaminations (
    examination_id INTEGER PRIMARY KEY AUTOINCREMENT,
    patient_id INTEGER,
    exdate DATETIME,
    exdesc TEXT,
    usercreator_id INTEGER,
    creationdate DATETIME,
    userupdate_id INTEGER,
    lastupdate DATETIME,
    odl_od_sf DOUBLE,
    odl_od_cil DOUBLE,
    odl_od_ax DOUBLE,
    odl_od_av_num DOUBLE,
    odl_od_av_den DOUBLE,
    odl_od_av_value DOUBLE,
    odl_os_sf DOUBLE,
    odl_os_cil DOUBLE,
    odl_os_ax DOUBLE,
    odl_os_av_num DOUBLE,
    odl_os_av_den DOUBLE,
    odl_os_av_value DOUBLE,
    odl_filter_id INTEGER,
    odv_od_sf DOUBLE,
    odv_od_cil DOUBLE,
    odv_od_ax DOUBLE,
    odv_od_add_id INTEGER,
    odv_os_sf DOUBLE,
    odv_os_cil DOUBLE,
    odv_os_ax DOUBLE,
    odv_os_add_id INTEGER,
    odv_filter_id INTEGER,
    odv_usage_id INTEGER,
    ref_od_tonometria DOUBLE,
    ref_od_sen_con DOUBLE,
    ref_od_av_num DOUBLE,
    ref_od_av_den DOUBLE,
    ref_od_av_value DOUBLE,
    ref_od_patology_id INTEGER,
    ref_od_kera_min DOUBLE,
    ref_od_kera_max DOUBLE,
    ref_od_lun_ass DOUBLE,
    ref_od_cam_ant DOUBLE,
    ref_od_spes_corn DOUBLE,
    ref_od_white_to_white DOUBLE,
    ref_od_cellule_endo DOUBLE,
    ref_os_tonometria DOUBLE,
    ref_os_sen_con DOUBLE,
    ref_os_av_num DOUBLE,
    ref_os_av_den DOUBLE,
    ref_os_av_value DOUBLE,
    ref_os_patology_id INTEGER,
    ref_os_kera_min DOUBLE,
    ref_os_kera_max DOUBLE,
    ref_os_lun_ass DOUBLE,
    ref_os_cam_ant DOUBLE,
    ref_os_spes_corn DOUBLE,
    ref_os_white_to_white DOUBLE,
    ref_os_cellule_endo DOUBLE,
    ref_micro_perimetria_id INTEGER,
    ref_dominat_eye INTEGER,
    zel_od_av_num DOUBLE,
    zel_od_av_den DOUBLE,
    zel_od_av_value DOUBLE,
    zel_od_simulator_id INTEGER,
    zel_od_prisma_base DOUBLE,
    zel_od_stato_cristallino_id INTEGER,
    zel_od_eye_feature_id INTEGER,
    zel_od_lentype_id INTEGER,
    zel_od_val_diottrico DOUBLE,
    zel_od_lens_desc TEXT,
    zel_os_av_num DOUBLE,
    zel_os_av_den DOUBLE,
    zel_os_av_value DOUBLE,
    zel_os_simulator_id INTEGER,
    zel_os_prisma_base DOUBLE,
    zel_os_stato_cristallino_id INTEGER,
    zel_os_eye_feature_id INTEGER,
    zel_os_lentype_id INTEGER,
    zel_os_val_diottrico DOUBLE,
    zel_os_lens_desc TEXT
);

CREATE INDEX idxExaminationsPatient ON tblExaminations (patient_id);

CREATE TABLE tblZelPlants (
    plant_id INTEGER PRIMARY KEY AUTOINCREMENT,
    patient_id INTEGER,
    examination_id INTEGER DEFAULT 0,
    plantdate DATETIME,
    plantnote TEXT,
    planteyetype INTEGER,
    od_len_max DOUBLE,
    od_len_min DOUBLE,
    os_len_max DOUBLE,
    os_len_min DOUBLE,
    od_len_postion INTEGER,
    os_len_postion INTEGER,
    od_lentype_id INTEGER,
    os_lentype_id INTEGER,
    usercreator_id INTEGER,
    creationdate DATETIME,
    userupdate_id INTEGER,
    lastupdate DATETIME
);

CREATE INDEX idxZelPlantsPatient ON tblZelPlants (patient_id);

CREATE TABLE tblUserTypes (
    usertype_id INTEGER PRIMARY KEY AUTOINCREMENT,
    usertypecode TEXT
);

CREATE TABLE tblUsers (
    user_id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT,
    password TEXT,
    fullname TEXT,
    userenabled INTEGER DEFAULT 1,
    usertype_id INTEGER
);

CREATE TABLE tblStudio (
    studio_id INTEGER PRIMARY KEY AUTOINCREMENT,
    country_id INTEGER,
    studioname TEXT,
    studioaddress TEXT,
    studiotown TEXT,
    studiocap TEXT,
    studioprov TEXT,
    studiopiva TEXT,
    studiophonenumber TEXT,
    studiofaxnumber TEXT,
    studioemail TEXT,
    studioweb TEXT,
    studionote TEXT,
    studiologo TEXT
);

CREATE TABLE tblSmtpConfig (
    smtpconfig_id INTEGER PRIMARY KEY AUTOINCREMENT,
    smtpservername TEXT,
    smtpport INTEGER,
    smtpusername TEXT,
    smtppwd TEXT
);

CREATE VIEW qryExaminations AS
    SELECT examination_id AS rec_id, patient_id, exdate AS recdate, exdesc AS recnote, 'E' AS rectype FROM tblExaminations;
CREATE VIEW qryPlants AS
    SELECT plant_id AS rec_id, patient_id, plantdate AS recdate, plantnote AS recnote, 'P' AS rectype FROM tblZelPlants;

-- What a new clinic database holds: the two user types, the practice row and the mail settings row.
INSERT INTO tblUserTypes (usertypecode) VALUES ('A');
INSERT INTO tblUserTypes (usertypecode) VALUES ('O');
INSERT INTO tblStudio (studioname) VALUES ('');
INSERT INTO tblSmtpConfig (smtpservername, smtpport) VALUES ('', 25);
