#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

// Copies patients from the clinic database into the scratch table stpPatients, each looked-up id
// replaced by its description in the current language, for the patient sheet and the patient list.
// A long list is copied on a thread of its own, with its own connection to the scratch tables; only the
// descriptions are looked up on this thread, as the lookups are read through its connection.
class CPrint {
public:
    CPrint() = default;
    // Stops a preparation that still runs.
    ~CPrint();
    CPrint(const CPrint&) = delete;
    CPrint& operator=(const CPrint&) = delete;

    // 0 one patient (IDScheda), 1 every patient; other kinds prepare nothing.
    int32_t PrintType() const { return printType_; }
    void setPrintType(int32_t kind) { printType_ = kind; }
    int32_t IDScheda() const { return idScheda_; }
    void setIDScheda(int32_t id) { idScheda_ = id; }

    // Refills stpPatients for the kind and returns when it is done. On failure (a VbError) the table is
    // left empty, never holding rows of an earlier preparation.
    void PrepareData();

    // Whether the kind copies no more than that many patients: few enough to wait for.
    bool copiesAtMost(int patients) const;

    // The same refill on a thread of its own while this thread goes on: onDone comes once, on this thread
    // from its event loop, with the failure if there was one (the table then left empty). Another kind
    // calls onDone at once.
    void startPreparing(std::function<void(std::exception_ptr failure)> onDone);
    bool isPreparing() const { return job_ != nullptr; }
    // Stops the preparation that runs, if one does, and waits for its thread; onDone does not come. What
    // it had copied is removed.
    void cancel();

private:
    struct Job;
    // The patient the kind copies: -1 every patient, otherwise the one with that patient_id; false when the
    // kind prepares nothing.
    bool patientToCopy(int32_t& id) const;
    // On this thread, the configuration connection's.
    void FillPatientsTable(int32_t id);
    static void describe(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job);

    int32_t printType_ = 0;
    int32_t idScheda_ = 0;
    std::shared_ptr<Job> job_;
    std::function<void(std::exception_ptr)> onDone_;
};
