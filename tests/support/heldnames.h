#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <semaphore>
#include <thread>

#include "support/statementrows.h"

// While it lives, the patient search's read of every name on its thread (begun after it is made) stops at
// its first row until the test lets it go, so that a test sees the windows while the names are still being
// read. The thread gives up by itself after a while only when the window waits for it.
class HeldNames {
public:
    HeldNames()
        : reads_({}, [this](const char* sql) {
              if (sql && std::strcmp(sql, "SELECT patient_id, surname, firstname FROM tblPatients") == 0 &&
                  !reached_.exchange(true)) {
                  gaveUp_ = !go_.try_acquire_for(std::chrono::seconds(10));
                  left_ = true;
              }
          }) {}
    // The thread has left its wait before the wait goes.
    ~HeldNames() {
        letGo();
        while (reached_ && !left_) {
            std::this_thread::yield();
        }
    }
    HeldNames(const HeldNames&) = delete;
    HeldNames& operator=(const HeldNames&) = delete;

    // Whether the read has reached its first row.
    bool reached() const { return reached_; }
    // Whether it stands there still, having waited for no one.
    bool held() const { return reached_ && !gaveUp_ && !let_; }
    void letGo() {
        if (!let_.exchange(true)) {
            go_.release();
        }
    }

private:
    std::binary_semaphore go_{0};
    std::atomic<bool> reached_{false};
    std::atomic<bool> gaveUp_{false};
    std::atomic<bool> let_{false};
    std::atomic<bool> left_{false};
    NewConnections reads_;
};
