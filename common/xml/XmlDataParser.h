#pragma once
// Reads and writes one XML document over TinyXML: reads it into data sets,
// finds elements along a path of names (compared exactly, case included),
// appends elements and prints the document.
//
// Input is capped in size and nesting depth before TinyXML sees it, and white
// space inside texts is kept as it stands, so signed texts survive a round
// trip. A parser that failed to parse answers every read with false or an
// empty text, refuses every addition and prints nothing.

#include <tinyxml.h>

#include <cstddef>
#include <string>

#include "common/xml/DataSet.h"

class XmlDataParser {
 public:
  static constexpr size_t kMaxDocumentBytes = 1 << 20;
  static constexpr int kMaxNestingDepth = 32;

  XmlDataParser() = default;
  XmlDataParser(const XmlDataParser&) = delete;
  XmlDataParser& operator=(const XmlDataParser&) = delete;

  // Parses the text; on success the root's data set becomes the root data set.
  void Parse(const std::string& text);
  bool IsParsed() const { return parsed_; }
  // Why the last Parse failed, for the caller's log; empty after a success.
  const std::string& ErrorText() const { return errorText_; }

  // With `fromRoot`: the first item called `name` of the root data set (empty
  // when absent), always true. Without: the text of the first element `name`
  // under `path`; false when the path does not lead to an element.
  bool GetValue(const std::string& name, const ElementPath& path, std::string& value, bool fromRoot);
  // Every element called `name` among the children of the path's element.
  bool SelectDataSets(const std::string& name, const ElementPath& path, DataSetList& out);
  // The path's element and its following siblings (only those named like the
  // path's last name with `sameName`).
  bool CollectDataSets(const ElementPath& path, DataSetList& out, bool sameName);
  TiXmlElement* FindElement(const ElementPath& path);

  // Appends elements as the last children of the path's element; an empty
  // value gives an empty element.
  bool AddElement(const ElementPath& path, const std::string& name, const std::string& value);
  bool AddDataSets(const ElementPath& path, const DataSetList& sets);
  // Removes the root's child elements; the root keeps its name and attributes.
  void ClearRootChildren();
  // The whole document, four blanks of indentation per level; `out` is left
  // as it was when nothing was parsed.
  void Print(std::string& out) const;

 private:
  bool parsed_ = false;
  std::string errorText_;
  TiXmlDocument document_;
  DataSetList dataSets_;
};
