#include "common/xml/DataSet.h"

void GetFirstDataSetText(const DataSetList& list, std::string& text) {
  text = list.empty() ? std::string() : list.front().element.TextValue;
}

void GetDataSetItemValue(const DataSetList& list, const std::string& name, std::string& value, int n) {
  value.clear();
  if (list.empty()) return;
  int seen = 0;
  for (const DataSetItem& item : list.front().items) {
    if (item.Name != name) continue;
    if (seen++ == n) {
      value = item.TextValue;
      return;
    }
  }
}
