-- The configuration database: what the installation ships. The program reads these tables; only the
-- scratch tables (scratch.sql, in a writable database of their own) are written at run time.
-- Per-language columns end in the language code of tblLanguage.lngcode.

CREATE TABLE tblLanguage (
    language_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lngcode TEXT NOT NULL,
    lngdesc TEXT,
    lngdef INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tblLabels (
    label_id INTEGER PRIMARY KEY,
    label_IT TEXT,
    label_EN TEXT
);

CREATE TABLE tblDbInfo (
    dbinfo_id INTEGER PRIMARY KEY AUTOINCREMENT,
    dbver TEXT
);

-- Patient lookups.
CREATE TABLE tblCountry (country_id INTEGER PRIMARY KEY AUTOINCREMENT, country_IT TEXT, country_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblEntitled (entitled_id INTEGER PRIMARY KEY AUTOINCREMENT, entitled_IT TEXT, entitled_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblInfirmity (infirmity_id INTEGER PRIMARY KEY AUTOINCREMENT, infirmity_IT TEXT, infirmity_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblProfession (profession_id INTEGER PRIMARY KEY AUTOINCREMENT, profession_IT TEXT, profession_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblSex (sex_id INTEGER PRIMARY KEY AUTOINCREMENT, sex_IT TEXT, sex_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblSubsidy (subsidy_id INTEGER PRIMARY KEY AUTOINCREMENT, subsidy_IT TEXT, subsidy_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);

-- Examination lookups.
CREATE TABLE tblExFilter (exfilter_id INTEGER PRIMARY KEY AUTOINCREMENT, exfilter_IT TEXT, exfilter_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExAdd (exadd_id INTEGER PRIMARY KEY AUTOINCREMENT, exadd_IT TEXT, exadd_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExUsage (exusage_id INTEGER PRIMARY KEY AUTOINCREMENT, exusage_IT TEXT, exusage_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExPatology (expatology_id INTEGER PRIMARY KEY AUTOINCREMENT, expatology_IT TEXT, expatology_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExMicroperimetria (exmicro_id INTEGER PRIMARY KEY AUTOINCREMENT, exmicro_IT TEXT, exmicro_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExEyeFeature (eyefeature_id INTEGER PRIMARY KEY AUTOINCREMENT, eyefeature_IT TEXT, eyefeature_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);

-- Lens-implant section.
CREATE TABLE tblExZelSimulator (
    simulator_id INTEGER PRIMARY KEY AUTOINCREMENT,
    simulator_IT TEXT, simulator_EN TEXT,
    simulatorcode TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblExCrystallineStatus (
    crystallinestatus_id INTEGER PRIMARY KEY AUTOINCREMENT,
    crystallinestatus_IT TEXT, crystallinestatus_EN TEXT,
    crystallinestatuscode TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblExZelLenTypes (
    lentype_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lentype_IT TEXT, lentype_EN TEXT,
    lentypefulldesc_IT TEXT, lentypefulldesc_EN TEXT,
    lentypecode TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblExZelBroltRing (broltring_id INTEGER PRIMARY KEY AUTOINCREMENT, broltring_IT TEXT, broltring_EN TEXT, enabled INTEGER NOT NULL DEFAULT 1);
CREATE TABLE tblExZelLenLogic (
    lenlogic_id INTEGER PRIMARY KEY AUTOINCREMENT,
    simulator_id INTEGER, crystallinestatus_id INTEGER, eyefeature_id INTEGER, lentype_id INTEGER,
    viewcriteriaresult INTEGER
);
CREATE TABLE tblExZelLenCriteria (
    lencriteria_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lentype_id INTEGER, simulator_id INTEGER, crystallinestatus_id INTEGER,
    lencriteriaformula TEXT, lencriterianame TEXT, lensname TEXT
);
-- A constant's value (lenparmavalue) is stored text, which need not be a number.
CREATE TABLE tblExZelLenParams (
    lenparam_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lentype_id INTEGER, lenparamtype INTEGER, lenparamname TEXT, lenparmavalue TEXT, lenparamformula TEXT
);
CREATE TABLE tblExZelLenClassicParams (
    classicparam_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lunass REAL, keramedia REAL, param_a REAL, param_b REAL
);

-- Tests offered by the chart windows and the fields that admit them.
CREATE TABLE tblTestName (test_id INTEGER PRIMARY KEY, testname_IT TEXT, testname_EN TEXT);
CREATE TABLE tblExTest (extest_id INTEGER PRIMARY KEY AUTOINCREMENT, test_id INTEGER, exfldtype TEXT);

-- Sentences of the sentence-reading test.
CREATE TABLE tblLowVisionQySentence (
    lvqysentence_id INTEGER PRIMARY KEY AUTOINCREMENT,
    lvqysentence_IT TEXT, lvqysentence_EN TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);

-- The aid catalogue, copied into the clinic database at every start.
CREATE TABLE tblAuxGroups (
    auxgroup_id INTEGER PRIMARY KEY AUTOINCREMENT,
    auxgroupname_IT TEXT, auxgroupname_EN TEXT,
    auxgroupbackcolor INTEGER,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblAuxDistances (
    auxdist_id INTEGER PRIMARY KEY AUTOINCREMENT,
    auxdistname_IT TEXT, auxdistname_EN TEXT,
    auxdistvisus REAL,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblAuxTypes (
    auxtype_id INTEGER PRIMARY KEY AUTOINCREMENT,
    auxtype_IT TEXT, auxtype_EN TEXT,
    auxtypecode TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblAuxItems (
    auxitem_id INTEGER PRIMARY KEY AUTOINCREMENT,
    auxgroup_id INTEGER, auxtype_id INTEGER,
    auxname_IT TEXT, auxname_EN TEXT,
    auxdesc_IT TEXT, auxdesc_EN TEXT,
    auxdoc_IT TEXT, auxdoc_EN TEXT,
    auxvisualangle REAL,
    auxzoomtype TEXT,
    auxzoomfixedvalue REAL,
    auxzoomrangestart REAL,
    auxzoomrangend REAL,
    auxzoomranestep REAL,
    auxzoomvaluelist TEXT,
    enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE tblAuxItemDistance (
    auxitemdistance_id INTEGER PRIMARY KEY AUTOINCREMENT,
    auxdist_id INTEGER, auxitem_id INTEGER
);
