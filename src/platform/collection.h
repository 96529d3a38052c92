#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vberror.h"

// An ordered collection of objects, counted from 1. Its holders share it through std::shared_ptr and its
// elements are shared objects too, so whoever takes a collection or an element from an object works on
// that object's own data, not on a copy.
template <typename T>
class Collection {
public:
    int32_t count() const { return int32_t(items_.size()); }

    // VbError SubscriptOutOfRange outside 1 to count().
    const std::shared_ptr<T>& item(int32_t index) const {
        check(index);
        return items_[size_t(index - 1)];
    }

    void add(std::shared_ptr<T> element) { items_.push_back(std::move(element)); }

    void remove(int32_t index) {
        check(index);
        items_.erase(items_.begin() + (index - 1));
    }

    void clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void check(int32_t index) const {
        if (index < 1 || index > count()) {
            throw VbError(VbError::SubscriptOutOfRange);
        }
    }

    std::vector<std::shared_ptr<T>> items_;
};
