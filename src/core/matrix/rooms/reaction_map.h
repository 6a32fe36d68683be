#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace zv {

// Reaction key -> value, kept in the order in which each key was first added: chips, tooltips and the reactors'
// sheet list a message's reactions in the order the timeline first met them, not sorted. A message carries a
// handful of keys, so a lookup walks the list.
template <typename T>
class ReactionMap
{
public:
    using Entries = QList<QPair<QString, T>>;

    class const_iterator
    {
    public:
        const_iterator() = default;
        explicit const_iterator(typename Entries::const_iterator at) : at_(at) {}
        const QString& key() const { return at_->first; }
        const T& value() const { return at_->second; }
        const T& operator*() const { return at_->second; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        typename Entries::const_iterator at_;
    };

    ReactionMap() = default;
    ReactionMap(std::initializer_list<std::pair<QString, T>> entries)
    {
        for (const auto& [key, value] : entries)
            insert(key, value);
    }

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    T value(const QString& key, const T& fallback = T()) const
    {
        const qsizetype at = indexOf(key);
        return at >= 0 ? entries_[at].second : fallback;
    }
    // The value under the key; a new key goes last with a default value.
    T& operator[](const QString& key)
    {
        qsizetype at = indexOf(key);
        if (at < 0) {
            entries_.append({key, T()});
            at = entries_.size() - 1;
        }
        return entries_[at].second;
    }
    // Replaces the value of a known key in its place; a new key goes last.
    void insert(const QString& key, const T& value) { (*this)[key] = value; }
    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(entries_.size());
        for (const auto& entry : entries_)
            keys.append(entry.first);
        return keys;
    }
    const QString& firstKey() const { return entries_.first().first; }
    void clear() { entries_.clear(); }

    const_iterator cbegin() const { return const_iterator(entries_.cbegin()); }
    const_iterator cend() const { return const_iterator(entries_.cend()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    // Order counts: the same reactions in another order draw another row of chips.
    bool operator==(const ReactionMap& other) const { return entries_ == other.entries_; }
    bool operator!=(const ReactionMap& other) const { return entries_ != other.entries_; }

private:
    qsizetype indexOf(const QString& key) const
    {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key)
                return i;
        }
        return -1;
    }

    Entries entries_;
};

} // namespace zv
