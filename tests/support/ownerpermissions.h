#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, the calling thread is held to the files' permission bits as their owner is, even when
// the tests run as root: the root's power to read and write past them is set aside and given back after.
class ScopedOwnerPermissions {
public:
    ScopedOwnerPermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ScopedOwnerPermissions() {
        if (lowered_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    ScopedOwnerPermissions(const ScopedOwnerPermissions&) = delete;
    ScopedOwnerPermissions& operator=(const ScopedOwnerPermissions&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};
