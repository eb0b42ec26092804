#pragma once
// What the XML layer reads out of a document: an element with its direct child
// elements as name and text pairs (grandchildren are not kept).

#include <list>
#include <string>

struct DataSetItem {
  DataSetItem(const std::string& name, const std::string& value) : Name(name), TextValue(value) {}

  std::string Name;
  std::string TextValue;  // empty when the element has no text
};

struct DataSet {
  DataSet(const std::string& name, const std::string& text, const std::list<DataSetItem>& childItems)
      : element(name, text), items(childItems) {}

  DataSetItem element;
  std::list<DataSetItem> items;
};

using DataSetList = std::list<DataSet>;

// Element names from the document downward, e.g. {"Response", "List"}.
using ElementPath = std::list<std::string>;

// The text of the first data set's element; empty for an empty list.
void GetFirstDataSetText(const DataSetList& list, std::string& text);
// The value of the n-th item called `name` (0 = the first) in the first data
// set; empty when the list is empty or there is no such item.
void GetDataSetItemValue(const DataSetList& list, const std::string& name, std::string& value, int n);
