#pragma once

#include <QString>

// While it lives, the files of one folder take their writes and refuse them when synced (EIO), as a share
// whose server fails or a failing disk refuses late what it took.
class ScopedSyncRefusal {
public:
    explicit ScopedSyncRefusal(const QString& folder);
    ~ScopedSyncRefusal();
    ScopedSyncRefusal(const ScopedSyncRefusal&) = delete;
    ScopedSyncRefusal& operator=(const ScopedSyncRefusal&) = delete;
};
