#include "common/xml/XmlDataParser.h"

#include <mutex>

#include "common/xml/XmlNestingDepth.h"

namespace {

// TinyXML keeps this choice in one process-wide flag.
void KeepWhiteSpace() {
  static std::once_flag once;
  std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

std::string TextOf(const TiXmlElement& element) {
  const TiXmlNode* first = element.FirstChild();
  return first != nullptr && first->ToText() != nullptr ? first->Value() : std::string();
}

DataSet DataSetOf(const TiXmlElement& element) {
  std::list<DataSetItem> items;
  for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    items.emplace_back(child->Value(), TextOf(*child));
  }
  return DataSet(element.Value(), TextOf(element), items);
}

TiXmlElement ElementWithText(const std::string& name, const std::string& text) {
  TiXmlElement element(name);
  if (!text.empty()) element.InsertEndChild(TiXmlText(text));
  return element;
}

}  // namespace

void XmlDataParser::Parse(const std::string& text) {
  KeepWhiteSpace();
  parsed_ = false;
  if (text.size() > kMaxDocumentBytes) {
    errorText_ = "XML document of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                 std::to_string(kMaxDocumentBytes);
    return;
  }
  if (!XmlNestingWithin(text, kMaxNestingDepth)) {
    errorText_ = "XML document nests deeper than " + std::to_string(kMaxNestingDepth) +
                 " levels, or its reading would run past its end";
    return;
  }
  document_.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (document_.Error()) {
    errorText_ = std::string("XML document does not parse: ") + document_.ErrorDesc();
    return;
  }
  errorText_.clear();
  parsed_ = true;
  if (const TiXmlElement* root = document_.RootElement()) CollectDataSets({root->Value()}, dataSets_, false);
}

TiXmlElement* XmlDataParser::FindElement(const ElementPath& path) {
  if (!parsed_ || path.empty()) return nullptr;
  TiXmlNode* node = &document_;
  for (const std::string& name : path) {
    // Elements only: a text or a comment may spell the same name.
    node = node->FirstChildElement(name.c_str());
    if (node == nullptr) return nullptr;
  }
  return node->ToElement();
}

bool XmlDataParser::CollectDataSets(const ElementPath& path, DataSetList& out, bool sameName) {
  const TiXmlElement* element = FindElement(path);
  if (element == nullptr) return false;
  for (; element != nullptr; element = element->NextSiblingElement()) {
    if (sameName && path.back() != element->Value()) continue;
    out.push_back(DataSetOf(*element));
  }
  return true;
}

bool XmlDataParser::SelectDataSets(const std::string& name, const ElementPath& path, DataSetList& out) {
  ElementPath extended = path;
  extended.push_back(name);
  return CollectDataSets(extended, out, true);
}

bool XmlDataParser::GetValue(const std::string& name, const ElementPath& path, std::string& value, bool fromRoot) {
  if (fromRoot) {
    GetDataSetItemValue(dataSets_, name, value, 0);
    return true;
  }
  DataSetList found;
  if (!SelectDataSets(name, path, found)) return false;
  GetFirstDataSetText(found, value);
  return true;
}

bool XmlDataParser::AddElement(const ElementPath& path, const std::string& name, const std::string& value) {
  return AddDataSets(path, {DataSet(name, value, {})});
}

bool XmlDataParser::AddDataSets(const ElementPath& path, const DataSetList& sets) {
  TiXmlElement* target = FindElement(path);
  if (target == nullptr) return false;
  for (const DataSet& set : sets) {
    TiXmlElement element = ElementWithText(set.element.Name, set.element.TextValue);
    for (const DataSetItem& item : set.items) element.InsertEndChild(ElementWithText(item.Name, item.TextValue));
    target->InsertEndChild(element);
  }
  return true;
}

void XmlDataParser::ClearRootChildren() {
  TiXmlElement* root = parsed_ ? document_.RootElement() : nullptr;
  if (root == nullptr) return;
  for (TiXmlNode* child = root->FirstChild(); child != nullptr;) {
    TiXmlNode* next = child->NextSibling();
    if (child->ToElement() != nullptr) root->RemoveChild(child);
    child = next;
  }
}

void XmlDataParser::Print(std::string& out) const {
  if (!parsed_) return;
  TiXmlPrinter printer;
  document_.Accept(&printer);
  out = printer.Str();
}
