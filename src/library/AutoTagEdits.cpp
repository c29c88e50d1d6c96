/*
 * Carries proposed tag edits through records, compares them and gathers equal ones into clusters.
 * buildAutoTagClusters links both ways: a grouped row points to its cluster and the cluster lists
 * its rows. From then on a cluster answers from its first row and passes changes on to its rows,
 * so the rows must live as long as the cluster is in use. Clustering needs exactly equal values,
 * while matches accepts differences in case and outer white space.
 */
#include "library/AutoTagEdits.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"
#include "base/TextUtils.h"

namespace Corvanta {

// The base is default constructed because its copy constructor is deleted, and members left out of
// this list take their initializers from the class.
AutoTagsTableRow::AutoTagsTableRow(const AutoTagsTableRow& other)
    : AutoTagEdits(),
      path(other.path),
      fileName(other.fileName),
      fieldCode(other.fieldCode),
      currentValue(other.currentValue),
      proposedValue(other.proposedValue),
      songId(other.songId) {}

namespace {

// An empty value travels as the null reference.
void writeValue(DataOutput& out, const std::wstring& value, StringTable& table) {
  writeStringRef(out, value.empty() ? nullptr : value.c_str(), table);
}

std::wstring readValue(DataInput& in, StringTable& table, bool* error) {
  const wchar_t* s = readStringRef(in, table, error);
  return s ? std::wstring(s) : std::wstring();
}

}  // namespace

void AutoTagsTableRow::write(DataOutput& out, StringTable& table) const {
  out.writeInt(fieldCode);
  writeValue(out, currentValue, table);
  writeValue(out, proposedValue, table);
}

void AutoTagsTableRow::read(DataInput& in, StringTable& table, bool* error) {
  fieldCode = in.readInt(error);
  currentValue = readValue(in, table, error);
  proposedValue = readValue(in, table, error);
}

bool AutoTagsTableRow::matches(const AutoTagsTableRow& row, const AutoTagEdits& edit) {
  return edit.getFieldCode() == row.fieldCode &&
         compareTagValues(row.currentValue, edit.getCurrentValue(), true, true) &&
         compareTagValues(row.proposedValue, edit.getProposedValue(), true, true);
}

int AutoTagsCluster::getFieldCode() const {
  return rows.empty() ? 0 : rows.front()->getFieldCode();
}

std::wstring AutoTagsCluster::getCurrentValue() const {
  return rows.empty() ? std::wstring() : rows.front()->getCurrentValue();
}

std::wstring AutoTagsCluster::getProposedValue() const {
  return rows.empty() ? std::wstring() : rows.front()->getProposedValue();
}

void AutoTagsCluster::setProposedValue(const std::wstring& value) {
  for (AutoTagEdits* row : rows) row->setProposedValue(value);
}

// Acceptance flows from cluster to rows only: a row changed on its own afterwards leaves the
// cluster's flag as it was.
void AutoTagsCluster::setAccepted(bool value) {
  accepted = value;
  for (AutoTagEdits* row : rows) row->setAccepted(value);
}

bool compareTagValues(const std::wstring& a, const std::wstring& b, bool ignoreCase, bool trimmed) {
  if (!trimmed) return ignoreCase ? compareNoCase(a.c_str(), b.c_str()) == 0 : a == b;
  const std::wstring ta = trim(a);
  const std::wstring tb = trim(b);
  return ignoreCase ? compareNoCase(ta.c_str(), tb.c_str()) == 0 : ta == tb;
}

void buildAutoTagClusters(const std::vector<AutoTagsTableRow*>& rows,
                          std::vector<AutoTagEdits*>& out) {
  const size_t n = rows.size();
  // i + 1 < n is false at once for an empty list, where n - 1 would wrap around.
  for (size_t i = 0; i + 1 < n; ++i) {
    AutoTagsTableRow* first = rows[i];
    if (first->cluster) continue;
    AutoTagsCluster* cluster = nullptr;
    for (size_t j = i + 1; j < n; ++j) {
      AutoTagsTableRow* row = rows[j];
      if (row->cluster || row->fieldCode != first->fieldCode ||
          row->currentValue != first->currentValue || row->proposedValue != first->proposedValue)
        continue;
      // The cluster is made when the first partner turns up, so a lone row gets none. With edits
      // A, B, A, A the row at 0 takes in 2 and 3, B stays single, and the outer loop then skips 2
      // because it is already grouped.
      if (!cluster) {
        cluster = new AutoTagsCluster();  // owned by the caller through out
        out.push_back(cluster);
        first->cluster = cluster;
        cluster->rows.push_back(first);
      }
      row->cluster = cluster;
      cluster->rows.push_back(row);
    }
  }
}

}  // namespace Corvanta
