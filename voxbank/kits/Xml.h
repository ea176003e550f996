// Just enough XML for kit descriptions: elements, their text and children.
// Attributes, processing instructions, comments and DOCTYPEs are skipped;
// the five named entities and numeric references are decoded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

struct XmlElement {
    std::string name;
    std::string text; // the element's own text, trimmed
    std::vector<std::unique_ptr<XmlElement>> children;

    const XmlElement* child(std::string_view childName) const;
    // The trimmed text of the first child of that name, or fallback.
    std::string childText(std::string_view childName, const std::string& fallback = {}) const;
    std::vector<const XmlElement*> childrenNamed(std::string_view childName) const;
};

// The root element, or null with error naming the line where it broke.
std::unique_ptr<XmlElement> ParseXml(std::string_view text, std::string& error);

} // namespace kits
