// The messages of a call as both hosts' --json output carries them: every
// message in order, with its box type, under "messages".
#pragma once

#include "voxbank/common/JsonText.h"

#include <string>
#include <utility>
#include <vector>

namespace cli {

// Box type and text, as the message sink received them.
using HostMessages = std::vector<std::pair<unsigned, std::string>>;

// An array at the second level of an object, one message a line.
inline std::string MessagesJson(const HostMessages& messages)
{
    std::string out = "[";
    for (size_t i = 0; i < messages.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        out += "{\"boxType\": " + std::to_string(messages[i].first) + ", \"text\": " + JsonQuoted(messages[i].second) +
               "}";
    }
    return out + (messages.empty() ? "]" : "\n  ]");
}

// Adds "messages" as the last member of an object that the library wrote;
// text that does not end in an object is left as it is.
inline std::string WithMessages(const std::string& object, const HostMessages& messages)
{
    size_t close = object.find_last_of('}');
    size_t last = close == std::string::npos || close == 0 ? std::string::npos
                                                           : object.find_last_not_of(" \t\r\n", close - 1);
    if (last == std::string::npos)
        return object;
    const bool empty = object[last] == '{';
    return object.substr(0, last + 1) + (empty ? "\n" : ",\n") + "  \"messages\": " + MessagesJson(messages) +
           object.substr(last + 1);
}

} // namespace cli
