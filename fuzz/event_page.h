#pragma once

// The input of the event targets: one JSON event, or a page of them (an array, newest first, as a room's timeline
// holds its loaded events), parsed as events from the network are.

#include "platform/json/qt_json.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// Calls take(value) for each event of the input; false, having called nothing, when the input does not parse.
template <class Take>
bool forEachEventOf(const std::uint8_t* data, std::size_t size, Take&& take)
{
    const auto parsed =
        zv::platform::json::parseJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!parsed)
        return false;
    if (parsed->is_array()) {
        for (const auto& value : *parsed)
            take(value);
    } else {
        take(*parsed);
    }
    return true;
}
