#pragma once

#include "core/matrix/rooms/room_info.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace zv {

// A list of room records that never changes once made, shared by everyone who holds it: copying the list
// copies one pointer, and the records themselves are shared with the room service's record cache, so a list
// handed on from the service through the providers to the screen copies no record. It reads as a constant
// vector of records.
class RoomInfoList
{
public:
    using Record = std::shared_ptr<const RoomInfo>;

    // Walks the records in order; reads as an iterator over `const RoomInfo`.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RoomInfo;
        using difference_type = std::ptrdiff_t;
        using pointer = const RoomInfo*;
        using reference = const RoomInfo&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Record>::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Record>::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = RoomInfo;
    using size_type = std::size_t;

    RoomInfoList() = default;
    // Shares these records (none may be null).
    explicit RoomInfoList(std::vector<Record> records)
        : records_(std::make_shared<const std::vector<Record>>(std::move(records)))
    {
    }
    // Takes records made elsewhere, each into a block of its own.
    RoomInfoList(std::vector<RoomInfo> rooms) // NOLINT(google-explicit-constructor): lists of records convert
    {
        std::vector<Record> records;
        records.reserve(rooms.size());
        for (RoomInfo& room : rooms)
            records.push_back(std::make_shared<const RoomInfo>(std::move(room)));
        records_ = std::make_shared<const std::vector<Record>>(std::move(records));
    }

    RoomInfoList(std::initializer_list<RoomInfo> rooms) : RoomInfoList(std::vector<RoomInfo>(rooms)) {}

    const_iterator begin() const { return const_iterator(records().begin()); }
    const_iterator end() const { return const_iterator(records().end()); }
    std::size_t size() const { return records_ ? records_->size() : 0; }
    bool empty() const { return size() == 0; }
    const RoomInfo& operator[](std::size_t index) const { return *(*records_)[index]; }
    const RoomInfo& front() const { return *records_->front(); }
    const RoomInfo& back() const { return *records_->back(); }

    // The shared record at `index`, for a list made from some records of this one.
    const Record& recordAt(std::size_t index) const { return (*records_)[index]; }
    const std::vector<Record>& records() const
    {
        static const std::vector<Record> none;
        return records_ ? *records_ : none;
    }
    // A copy of every record, for callers that change them.
    std::vector<RoomInfo> toVector() const { return std::vector<RoomInfo>(begin(), end()); }
    // Whether both are the very same list (not only equal ones).
    bool isSameList(const RoomInfoList& other) const { return records_ == other.records_; }

    // Equal records in the same order. A record shared by both lists is equal without reading it, so
    // comparing a list with one made from it costs a pointer per record.
    friend bool operator==(const RoomInfoList& a, const RoomInfoList& b)
    {
        if (a.records_ == b.records_)
            return true;
        const auto& left = a.records();
        const auto& right = b.records();
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i] != right[i] && !(*left[i] == *right[i]))
                return false;
        }
        return true;
    }

private:
    std::shared_ptr<const std::vector<Record>> records_;
};

} // namespace zv
