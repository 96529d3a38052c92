-- Scratch tables of the reports and the export, in a writable database of the user's own that is
-- attached to the configuration connection as "scratch"; created when missing.
CREATE TABLE IF NOT EXISTS scratch.stpPatients (
    patient_id INTEGER,
    country_id INTEGER, country_value TEXT,
    profession_id INTEGER, profession_value TEXT,
    subsidy_id INTEGER, subsidy_value TEXT,
    entitled_id INTEGER, entitled_value TEXT,
    infirmity_id INTEGER, infirmity_value TEXT,
    surname TEXT, firstname TEXT, address1 TEXT, address2 TEXT, town TEXT, cap TEXT, prov TEXT,
    codfis TEXT, sanitarycardnumber TEXT, hospital TEXT,
    sex_id INTEGER, sex_value TEXT,
    birthdate TEXT, phonenumber TEXT, mobilenumber TEXT, faxnumber TEXT, email TEXT, note TEXT
);
CREATE TABLE IF NOT EXISTS scratch.stpPrePostVisus (
    patient_id INTEGER,
    plantdate TEXT,
    surname TEXT, firstname TEXT,
    av_pre_ref_value REAL, av_pre_sim_value REAL, av_post_ref_value REAL,
    eye_type_desc TEXT
);
