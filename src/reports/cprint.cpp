#include "reports/cprint.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/records.h"
#include "platform/vberror.h"

namespace {

// The columns of stpPatients in the order a row is written: a copied column of tblPatients, or the
// description of one of its lookup ids under the lookup kind.
struct ScratchColumn {
    const char* name;
    const char* lookupId;
    int32_t lookupKind;
};

constexpr ScratchColumn kColumns[] = {
    {"patient_id", nullptr, 0},
    {"country_value", "country_id", 0},
    {"profession_value", "profession_id", 3},
    {"subsidy_value", "subsidy_id", 5},
    {"entitled_value", "entitled_id", 1},
    {"infirmity_value", "infirmity_id", 2},
    {"surname", nullptr, 0},
    {"firstname", nullptr, 0},
    {"address1", nullptr, 0},
    {"address2", nullptr, 0},
    {"town", nullptr, 0},
    {"cap", nullptr, 0},
    {"prov", nullptr, 0},
    {"codfis", nullptr, 0},
    {"sanitarycardnumber", nullptr, 0},
    {"hospital", nullptr, 0},
    {"sex_value", "sex_id", 4},
    {"birthdate", nullptr, 0},
    {"phonenumber", nullptr, 0},
    {"mobilenumber", nullptr, 0},
    {"faxnumber", nullptr, 0},
    {"email", nullptr, 0},
    {"note", nullptr, 0},
};

[[noreturn]] void fail(const QSqlQuery& query) {
    throw VbError(db::kDatabaseError, db::describeFailure(query.driver(), query.lastError()));
}

// The clinic's patients as the scratch table's fill reads them, through the configuration connection.
constexpr char kSource[] = "printsource";

// A copied column as it is, a description column as the description of its id: Null for a Null id, the
// looked-up text otherwise (an empty text when no enabled row has the id).
QString fillStatement(bool onePatient) {
    QStringList names;
    QStringList values;
    for (const ScratchColumn& c : kColumns) {
        names << QLatin1String(c.name);
        values << (c.lookupId ? QStringLiteral("printdescription(%1, P.\"%2\")")
                                    .arg(c.lookupKind)
                                    .arg(QLatin1String(c.lookupId))
                              : QStringLiteral("P.\"%1\"").arg(QLatin1String(c.name)));
    }
    return QStringLiteral("INSERT INTO stpPatients (%1) SELECT %2 FROM %3.tblPatients AS P%4")
        .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), QLatin1String(kSource),
             onePatient ? QStringLiteral(" WHERE P.patient_id = ?") : QString());
}

// An id of a lookup kind told apart as the engine stores it: its kind, its storage class and its bytes.
std::string descriptionKey(int kind, char storage, const char* bytes, size_t size) {
    std::string key = std::to_string(kind);
    key.push_back(storage);
    key.append(bytes, size);
    return key;
}

std::string descriptionKey(int kind, const QVariant& id) {
    switch (id.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: {
            const std::string number = std::to_string(id.toLongLong());
            return descriptionKey(kind, 'i', number.data(), number.size());
        }
        case QMetaType::Double: {
            const double value = id.toDouble();
            return descriptionKey(kind, 'f', reinterpret_cast<const char*>(&value), sizeof value);
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = id.toByteArray();
            return descriptionKey(kind, 'b', bytes.constData(), size_t(bytes.size()));
        }
        default: {
            const QByteArray text = id.toString().toUtf8();
            return descriptionKey(kind, 't', text.constData(), size_t(text.size()));
        }
    }
}

// The descriptions the copy running on this thread writes, by descriptionKey.
thread_local const std::unordered_map<std::string, QByteArray>* copiedDescriptions = nullptr;

// printdescription(kind, id): the description of the id, Null for a Null id or one not described.
void printDescription(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* id = argv[1];
    const int type = sqlite3_value_type(id);
    if (type == SQLITE_NULL || !copiedDescriptions) {
        sqlite3_result_null(context);
        return;
    }
    const int kind = sqlite3_value_int(argv[0]);
    std::string key;
    if (type == SQLITE_INTEGER) {
        const std::string number = std::to_string(sqlite3_value_int64(id));
        key = descriptionKey(kind, 'i', number.data(), number.size());
    } else if (type == SQLITE_FLOAT) {
        const double value = sqlite3_value_double(id);
        key = descriptionKey(kind, 'f', reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type == SQLITE_BLOB) {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(id));
        key = descriptionKey(kind, 'b', bytes, size_t(sqlite3_value_bytes(id)));
    } else {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(id));
        key = descriptionKey(kind, 't', bytes, size_t(sqlite3_value_bytes(id)));
    }
    const auto found = copiedDescriptions->find(key);
    if (found == copiedDescriptions->end()) {
        sqlite3_result_null(context);
        return;
    }
    // The map outlives the statement.
    sqlite3_result_text(context, found->second.constData(), int(found->second.size()), SQLITE_STATIC);
}

// The file of the clinic connection's database.
QString clinicFile() {
    const QString name = gConn.databaseName();
    if (name.startsWith(QLatin1String("file:"))) {
        return QUrl(name.section(QLatin1Char('?'), 0, 0)).toLocalFile();
    }
    return QFileInfo(name).absoluteFilePath();
}

sqlite3* handleOf(const QSqlDatabase& connection) {
    const QVariant v = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(v.constData());
}

// Ends the engine's statement that runs once the preparation is abandoned.
int stopWhenAsked(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Thrown through the copy when it was abandoned.
struct Stopped {};

QString ownConnectionName() {
    static std::atomic<quint64> serial{0};
    return QStringLiteral("prepare-patients:%1").arg(++serial);
}

// The clinic database attached to the configuration connection, for reading, while the fill runs.
class AttachedClinic {
public:
    AttachedClinic() {
        const QString file = clinicFile();
        // A detach waits for every statement of the connection to end: one still reading elsewhere leaves
        // the clinic attached, and the next fill takes it as it is when it is the same file.
        QSqlQuery attached = db::select(gConnCfg, QStringLiteral("PRAGMA database_list"));
        QString already;
        bool found = false;
        while (attached.next()) {
            if (attached.value(1).toString() == QLatin1String(kSource)) {
                found = true;
                already = attached.value(2).toString();
            }
        }
        attached = QSqlQuery();
        if (found && QFileInfo(already).absoluteFilePath() == file) {
            return;
        }
        if (found) {
            db::exec(gConnCfg, QStringLiteral("DETACH DATABASE %1").arg(QLatin1String(kSource)));
        }
        attach(gConnCfg, file);
    }
    ~AttachedClinic() {
        QSqlQuery(gConnCfg).exec(QStringLiteral("DETACH DATABASE %1").arg(QLatin1String(kSource)));
    }
    AttachedClinic(const AttachedClinic&) = delete;
    AttachedClinic& operator=(const AttachedClinic&) = delete;

    static void attach(const QSqlDatabase& connection, const QString& file) {
        db::exec(connection, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(kSource)),
                 {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")});
    }
};

// The description of one id of a lookup kind.
struct Description {
    int32_t kind;
    QVariant id;
    QString text;
};
// The ids of each lookup column, each once, as read.
using LookupIds = std::vector<std::vector<QVariant>>;

std::vector<const ScratchColumn*> describedColumns() {
    std::vector<const ScratchColumn*> described;
    for (const ScratchColumn& c : kColumns) {
        if (c.lookupId) {
            described.push_back(&c);
        }
    }
    return described;
}

// On the thread whose configuration connection the lookups read.
std::vector<Description> describeHere(const LookupIds& ids) {
    const std::vector<const ScratchColumn*> described = describedColumns();
    std::vector<Description> descriptions;
    for (size_t k = 0; k < ids.size() && k < described.size(); ++k) {
        for (const QVariant& value : ids[k]) {
            const QString text = GetLookupDescription(described[k]->lookupKind, value.toInt());
            // Text even when no enabled row has the id: an empty description is not a Null one.
            descriptions.push_back(
                {described[k]->lookupKind, value, text.isNull() ? QStringLiteral("") : text});
        }
    }
    return descriptions;
}

void throwIfStopped(const std::atomic<bool>& stop) {
    if (stop) {
        throw Stopped{};
    }
}

// Refills stpPatients through the connection, which has the clinic attached: the rows are copied by the
// engine in one statement, in the order the patients are stored, as a row-by-row copy would write them.
// Only the descriptions come from the program, each id's once.
void copyPatients(const QSqlDatabase& scratch, int32_t id, const std::atomic<bool>& stop,
                  const std::function<std::vector<Description>(LookupIds&&)>& describe) {
    // Every column the scratch table takes must be there before anything is copied.
    const QSqlRecord shape =
        db::select(scratch,
                   QStringLiteral("SELECT * FROM %1.tblPatients LIMIT 0").arg(QLatin1String(kSource)))
            .record();
    for (const ScratchColumn& c : kColumns) {
        const QString source = QLatin1String(c.lookupId ? c.lookupId : c.name);
        if (shape.indexOf(source) < 0) {
            throw VbError(db::kDatabaseError,
                          QStringLiteral("The table tblPatients has no column %1.").arg(source));
        }
    }
    // Every id of the lookup columns in one reading of the patients.
    const std::vector<const ScratchColumn*> described = describedColumns();
    QStringList idColumns;
    for (const ScratchColumn* c : described) {
        idColumns << QStringLiteral("\"%1\"").arg(QLatin1String(c->lookupId));
    }
    QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2.tblPatients")
                      .arg(idColumns.join(QStringLiteral(", ")), QLatin1String(kSource));
    QVariantList values;
    if (id != -1) {
        sql += QStringLiteral(" WHERE patient_id = ?");
        values << id;
    }
    // As read, so that an id is bound as the copy compares it; told apart by its type and text.
    std::vector<std::map<QString, QVariant>> distinct(described.size());
    {
        QSqlQuery rows = db::select(scratch, sql, values);
        while (rows.next()) {
            for (size_t k = 0; k < described.size(); ++k) {
                const QVariant value = rows.value(int(k));
                if (!value.isNull()) {
                    distinct[k].emplace(QString::number(value.typeId()) + QLatin1Char(':') + value.toString(),
                                        value);
                }
            }
        }
    }
    throwIfStopped(stop);
    LookupIds ids(distinct.size());
    for (size_t k = 0; k < distinct.size(); ++k) {
        for (auto& [key, value] : distinct[k]) {
            ids[k].push_back(std::move(value));
        }
    }
    const std::vector<Description> descriptions = describe(std::move(ids));

    // The descriptions reach the copy through a function of the connection, as a lookup in memory is far
    // cheaper than a search of a table for each patient. One already there is the same function.
    std::unordered_map<std::string, QByteArray> byKey;
    for (const Description& d : descriptions) {
        byKey.emplace(descriptionKey(d.kind, d.id), d.text.toUtf8());
    }
    sqlite3* handle = handleOf(scratch);
    if (!handle) {
        throw VbError(db::kDatabaseError, QStringLiteral("The database connection is not open."));
    }
    sqlite3_create_function_v2(handle, "printdescription", 2, SQLITE_UTF8, nullptr, printDescription, nullptr,
                               nullptr, nullptr);
    copiedDescriptions = &byKey;
    const auto forget = qScopeGuard([] { copiedDescriptions = nullptr; });

    rec::Transaction fill(scratch);
    db::exec(scratch, QStringLiteral("DELETE FROM stpPatients"));
    throwIfStopped(stop);
    {
        QSqlQuery copy(scratch);
        if (!copy.prepare(fillStatement(id != -1))) {
            fail(copy);
        }
        if (id != -1) {
            copy.bindValue(0, id);
        }
        if (!copy.exec()) {
            throwIfStopped(stop);
            fail(copy);
        }
    }
    throwIfStopped(stop);
    fill.commit();
}

}  // namespace

struct CPrint::Job {
    // Set before the thread starts.
    int32_t id = -1;
    QString clinicFile;
    QString configConnectionString;
    std::thread thread;
    std::atomic<bool> stop{false};
    // This thread's only: the preparation that waits for the end.
    CPrint* owner = nullptr;

    // Shared with the copy's thread.
    std::mutex mutex;
    std::condition_variable changed;
    // The ids to describe, asked for once the copy's thread has read them all.
    LookupIds ids;
    bool asked = false;
    bool taken = false;
    std::vector<Description> descriptions;
    bool described = false;
    std::exception_ptr describeFailure;
    bool finished = false;
    // Whether the scratch table holds nothing of a copy that failed.
    bool emptied = true;
    std::exception_ptr failure;
};

CPrint::~CPrint() {
    cancel();
}

bool CPrint::patientToCopy(int32_t& id) const {
    if (printType_ == 0) {
        id = idScheda_;
        return true;
    }
    if (printType_ == 1) {
        id = -1;
        return true;
    }
    return false;
}

void CPrint::PrepareData() {
    int32_t id = 0;
    if (patientToCopy(id)) {
        cancel();
        FillPatientsTable(id);
    }
}

void CPrint::FillPatientsTable(int32_t id) {
    try {
        const AttachedClinic attached;
        copyPatients(gConnCfg, id, std::atomic<bool>{false},
                     [](LookupIds&& ids) { return describeHere(ids); });
    } catch (...) {
        // The rows of an earlier preparation must not stand in for this one's.
        QSqlQuery(gConnCfg).exec(QStringLiteral("DELETE FROM stpPatients"));
        throw;
    }
}

bool CPrint::copiesAtMost(int patients) const {
    int32_t id = 0;
    if (!patientToCopy(id) || id != -1) {
        return true;
    }
    try {
        QSqlQuery counted =
            db::select(gConn, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM tblPatients LIMIT ?)"),
                       {patients + 1});
        return !counted.next() || counted.value(0).toLongLong() <= patients;
    } catch (const VbError&) {
        // The copy itself tells what fails.
        return true;
    }
}

void CPrint::startPreparing(std::function<void(std::exception_ptr failure)> onDone) {
    cancel();
    int32_t id = 0;
    if (!patientToCopy(id)) {
        onDone(nullptr);
        return;
    }
    auto job = std::make_shared<Job>();
    job->id = id;
    job->clinicFile = clinicFile();
    job->configConnectionString = gConnStringCfg;
    job->owner = this;
    job_ = job;
    onDone_ = std::move(onDone);
    // The copy's thread holds the job but never this object: what it asks of this thread comes through
    // the event loop, and only while the job is still this object's.
    const auto post = [](const std::weak_ptr<Job>& weak, bool finished) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, finished] {
                const std::shared_ptr<Job> j = weak.lock();
                if (!j) {
                    return;
                }
                if (!finished) {
                    describe(j);
                } else if (j->owner) {
                    j->owner->finish(j);
                }
            },
            Qt::QueuedConnection);
    };
    Job* raw = job.get();
    const auto describeThere = [raw, weak = std::weak_ptr<Job>(job), post](LookupIds&& ids) {
        {
            const std::lock_guard lock(raw->mutex);
            raw->ids = std::move(ids);
            raw->asked = true;
        }
        post(weak, false);
        std::unique_lock lock(raw->mutex);
        raw->changed.wait(lock, [&] { return raw->described || raw->stop; });
        throwIfStopped(raw->stop);
        if (raw->describeFailure) {
            std::rethrow_exception(raw->describeFailure);
        }
        return std::move(raw->descriptions);
    };
    job->thread = std::thread([raw, weak = std::weak_ptr<Job>(job), post, describeThere] {
        const QString name = ownConnectionName();
        std::exception_ptr failure;
        bool emptied = true;
        {
            QSqlDatabase scratch;
            try {
                scratch = db::openFromConnectionString(raw->configConnectionString, name);
                sqlite3* handle = handleOf(scratch);
                if (handle) {
                    sqlite3_progress_handler(handle, 1000, stopWhenAsked, &raw->stop);
                }
                try {
                    // The scratch file goes with the program's run and is made afresh by the next one: its
                    // rows need no journal on disk nor waiting for the disk, only a copy undone whole when
                    // it fails.
                    db::exec(scratch, QStringLiteral("PRAGMA scratch.journal_mode = MEMORY"));
                    db::exec(scratch, QStringLiteral("PRAGMA scratch.synchronous = OFF"));
                    AttachedClinic::attach(scratch, raw->clinicFile);
                    copyPatients(scratch, raw->id, raw->stop, describeThere);
                } catch (...) {
                    failure = std::current_exception();
                    if (handle) {
                        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
                    }
                    // The rows of an earlier preparation must not stand in for this one's.
                    emptied = QSqlQuery(scratch).exec(QStringLiteral("DELETE FROM stpPatients"));
                }
            } catch (...) {
                failure = std::current_exception();
                emptied = false;
            }
            if (!scratch.isValid() && QSqlDatabase::contains(name)) {
                scratch = QSqlDatabase::database(name, false);
            }
            db::release(scratch);
        }
        {
            const std::lock_guard lock(raw->mutex);
            raw->failure = failure;
            raw->emptied = emptied;
            raw->finished = true;
        }
        raw->changed.notify_all();
        post(weak, true);
    });
}

void CPrint::describe(const std::shared_ptr<Job>& job) {
    LookupIds ids;
    {
        const std::lock_guard lock(job->mutex);
        if (!job->asked || job->taken) {
            return;
        }
        job->taken = true;
        ids.swap(job->ids);
    }
    std::vector<Description> descriptions;
    std::exception_ptr failure;
    try {
        descriptions = describeHere(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(job->mutex);
        job->descriptions = std::move(descriptions);
        job->describeFailure = failure;
        job->described = true;
    }
    job->changed.notify_all();
}

void CPrint::finish(const std::shared_ptr<Job>& job) {
    if (job_ != job) {
        return;
    }
    job->owner = nullptr;
    job->thread.join();
    job_.reset();
    if (job->failure && !job->emptied) {
        QSqlQuery(gConnCfg).exec(QStringLiteral("DELETE FROM stpPatients"));
    }
    // Last: whoever is told may let go of this object.
    const std::function<void(std::exception_ptr)> done = std::exchange(onDone_, nullptr);
    if (done) {
        done(job->failure);
    }
}

void CPrint::cancel() {
    const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    onDone_ = nullptr;
    if (!job) {
        return;
    }
    job->owner = nullptr;
    {
        const std::lock_guard lock(job->mutex);
        job->stop = true;
    }
    job->changed.notify_all();
    job->thread.join();
    if (!job->emptied) {
        QSqlQuery(gConnCfg).exec(QStringLiteral("DELETE FROM stpPatients"));
    }
}
