// A report as a tree of named values, written either as indented text for a
// person or as JSON for a script. The inspector and the voice list maker
// build one tree and let the caller choose the form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ReportNode {
public:
    enum class Kind { Object, Array, Number, Text, Bool, Null };

    ReportNode() = default;
    static ReportNode Object() { return ReportNode(Kind::Object); }
    static ReportNode Array() { return ReportNode(Kind::Array); }
    static ReportNode Number(int64_t value);
    // Shown as 0x... in text; JSON has no hex and gets the decimal value.
    static ReportNode Hex(uint64_t value);
    static ReportNode Text(std::string value);
    static ReportNode Bool(bool value);
    static ReportNode Null() { return ReportNode(Kind::Null); }

    // Object members keep their order; a key set twice is replaced in place.
    ReportNode& Set(const std::string& key, ReportNode value);
    ReportNode& Set(const std::string& key, int64_t value) { return Set(key, Number(value)); }
    ReportNode& Set(const std::string& key, const std::string& value) { return Set(key, Text(value)); }
    ReportNode& Set(const std::string& key, const char* value) { return Set(key, Text(value)); }
    // Appends to an array; returns the element.
    ReportNode& Add(ReportNode value);

    Kind kind() const { return m_kind; }
    size_t size() const { return m_members.size(); }

    std::string ToJson() const;
    std::string ToText() const;
    // The top level only: scalars as in the text, a list as its length, a
    // group of values left out; what a report of many lines says at a glance.
    std::string ToSummaryText() const;

private:
    explicit ReportNode(Kind kind) : m_kind(kind) {}

    bool IsScalar() const { return m_kind != Kind::Object && m_kind != Kind::Array; }
    bool IsFlat() const; // an object or array of scalars: one line of text
    std::string ScalarText(bool quoted) const;
    std::string FlatText() const;
    void AppendJson(std::string& out, int indent) const;
    void AppendText(std::string& out, int indent) const;

    Kind m_kind = Kind::Null;
    int64_t m_number = 0;
    bool m_hex = false;
    std::string m_text;
    std::vector<std::pair<std::string, ReportNode>> m_members; // keys empty in an array
};
