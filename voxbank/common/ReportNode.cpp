#include "voxbank/common/ReportNode.h"

#include "voxbank/common/EscapedText.h"
#include "voxbank/common/JsonText.h"

#include <cinttypes>
#include <cstdio>

namespace {

// "voiceCount" reads as "voice count" in the text form.
std::string Words(const std::string& key)
{
    std::string out;
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += ' ';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

void Indent(std::string& out, int indent) { out.append(static_cast<size_t>(indent), ' '); }

} // namespace

ReportNode ReportNode::Number(int64_t value)
{
    ReportNode node(Kind::Number);
    node.m_number = value;
    return node;
}

ReportNode ReportNode::Hex(uint64_t value)
{
    ReportNode node(Kind::Number);
    node.m_number = static_cast<int64_t>(value);
    node.m_hex = true;
    return node;
}

ReportNode ReportNode::Text(std::string value)
{
    ReportNode node(Kind::Text);
    node.m_text = std::move(value);
    return node;
}

ReportNode ReportNode::Bool(bool value)
{
    ReportNode node(Kind::Bool);
    node.m_number = value ? 1 : 0;
    return node;
}

ReportNode& ReportNode::Set(const std::string& key, ReportNode value)
{
    for (auto& member : m_members) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return m_members.back().second;
}

ReportNode& ReportNode::Add(ReportNode value)
{
    m_members.emplace_back(std::string(), std::move(value));
    return m_members.back().second;
}

bool ReportNode::IsFlat() const
{
    if (IsScalar())
        return false;
    // Texts of a list (lines, problems) read better one to a line.
    for (const auto& member : m_members)
        if (!member.second.IsScalar() || (m_kind == Kind::Array && member.second.m_kind == Kind::Text))
            return false;
    return true;
}

std::string ReportNode::ScalarText(bool quoted) const
{
    char number[32];
    switch (m_kind) {
    case Kind::Number:
        if (m_hex)
            std::snprintf(number, sizeof number, "0x%" PRIX64, static_cast<uint64_t>(m_number));
        else
            std::snprintf(number, sizeof number, "%" PRId64, m_number);
        return number;
    case Kind::Text:
        // In a line of several values, a text that could run into the next is quoted.
        if (quoted && (m_text.empty() || m_text.find_first_of(" ,\"") != std::string::npos))
            return "\"" + EscapedText(m_text, Escape::Controls) + "\"";
        return EscapedText(m_text, Escape::Controls);
    case Kind::Bool: return m_number ? "yes" : "no";
    case Kind::Null: return "none";
    default: return {};
    }
}

std::string ReportNode::FlatText() const
{
    if (m_members.empty())
        return "none";
    std::string out;
    for (const auto& [key, value] : m_members) {
        if (!out.empty())
            out += ", ";
        if (m_kind == Kind::Object)
            out += Words(key) + " ";
        out += value.ScalarText(m_kind == Kind::Object);
    }
    return out;
}

void ReportNode::AppendText(std::string& out, int indent) const
{
    for (const auto& [key, value] : m_members) {
        Indent(out, indent);
        out += m_kind == Kind::Object ? Words(key) + ":" : "-";
        if (value.IsScalar())
            out += " " + value.ScalarText(false) + "\n";
        else if (value.IsFlat())
            out += " " + value.FlatText() + "\n";
        else {
            out += "\n";
            value.AppendText(out, indent + 2);
        }
    }
}

void ReportNode::AppendJson(std::string& out, int indent) const
{
    if (IsScalar()) {
        switch (m_kind) {
        case Kind::Number: out += std::to_string(m_number); break;
        case Kind::Text: out += JsonQuoted(m_text); break;
        case Kind::Bool: out += m_number ? "true" : "false"; break;
        default: out += "null"; break;
        }
        return;
    }
    const char open = m_kind == Kind::Object ? '{' : '[';
    const char close = m_kind == Kind::Object ? '}' : ']';
    out += open;
    if (m_members.empty()) {
        out += close;
        return;
    }
    // Flat values stay on one line, as in the other JSON the host prints.
    const bool oneLine = IsFlat();
    bool first = true;
    for (const auto& [key, value] : m_members) {
        out += first ? "" : ",";
        first = false;
        if (oneLine) {
            out += out.back() == open ? "" : " ";
        } else {
            out += "\n";
            Indent(out, indent + 2);
        }
        if (m_kind == Kind::Object)
            out += JsonQuoted(key) + ": ";
        value.AppendJson(out, indent + 2);
    }
    if (!oneLine) {
        out += "\n";
        Indent(out, indent);
    }
    out += close;
}

std::string ReportNode::ToJson() const
{
    std::string out;
    AppendJson(out, 0);
    return out + "\n";
}

std::string ReportNode::ToText() const
{
    std::string out;
    AppendText(out, 0);
    return out;
}

std::string ReportNode::ToSummaryText() const
{
    std::string out;
    for (const auto& [key, value] : m_members) {
        if (value.IsScalar())
            out += Words(key) + ": " + value.ScalarText(false) + "\n";
        else if (value.m_kind == Kind::Array)
            out += Words(key) + ": " + std::to_string(value.size()) + "\n";
    }
    return out;
}
