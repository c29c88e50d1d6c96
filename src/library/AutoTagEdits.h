#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;
class StringTable;
class AutoTagsCluster;

// A proposed change of one song field (see SongFieldCodes.h): the value the
// field has now and the value it should get. Rows are single edits; clusters
// group rows that carry the same edit for different songs.
class AutoTagEdits {
 public:
  AutoTagEdits() = default;
  AutoTagEdits(const AutoTagEdits&) = delete;
  AutoTagEdits& operator=(const AutoTagEdits&) = delete;
  virtual ~AutoTagEdits() = default;

  virtual bool isCluster() const = 0;
  virtual int getFieldCode() const = 0;
  virtual std::wstring getCurrentValue() const = 0;
  virtual std::wstring getProposedValue() const = 0;
  virtual void setProposedValue(const std::wstring& value) = 0;
  virtual void setAccepted(bool value) = 0;
  virtual bool isAccepted() const = 0;

  bool accepted = false;
};

// One edit of one song. Also carries planned file moves, whose proposed
// value is the new path.
class AutoTagsTableRow : public AutoTagEdits {
 public:
  AutoTagsTableRow() = default;
  // Copies the edit itself; accepted, applied and cluster start cleared.
  AutoTagsTableRow(const AutoTagsTableRow& other);
  AutoTagsTableRow& operator=(const AutoTagsTableRow&) = delete;

  bool isCluster() const override { return false; }
  int getFieldCode() const override { return fieldCode; }
  std::wstring getCurrentValue() const override { return currentValue; }
  std::wstring getProposedValue() const override { return proposedValue; }
  void setProposedValue(const std::wstring& value) override { proposedValue = value; }
  void setAccepted(bool value) override { accepted = value; }
  bool isAccepted() const override { return accepted; }

  // Record form: int fieldCode, then currentValue and proposedValue as
  // references of the record's string table.
  void write(DataOutput& out, StringTable& table) const;
  // Fills exactly those three fields; short input sets *error.
  void read(DataInput& in, StringTable& table, bool* error);

  // The same field, and both values equal ignoring case and surrounding
  // white space.
  static bool matches(const AutoTagsTableRow& row, const AutoTagEdits& edit);

  std::wstring path;  // the song's full path
  std::wstring fileName;
  int32_t fieldCode = 0;
  std::wstring currentValue;
  std::wstring proposedValue;
  bool applied = false;  // written into the file by the last apply
  int32_t songId = 0;
  AutoTagsCluster* cluster = nullptr;  // not owned
};

// Rows holding the same edit. The cluster does not own its rows.
class AutoTagsCluster : public AutoTagEdits {
 public:
  bool isCluster() const override { return true; }
  // Those of the first row; 0 and empty texts without rows.
  int getFieldCode() const override;
  std::wstring getCurrentValue() const override;
  std::wstring getProposedValue() const override;
  // Passed on to every row.
  void setProposedValue(const std::wstring& value) override;
  // Sets the cluster's own flag, then every row's.
  void setAccepted(bool value) override;
  bool isAccepted() const override { return accepted; }

  std::vector<AutoTagEdits*> rows;
};

// Equal wide texts; with trim both are first taken without leading and
// trailing white space, with ignoreCase compared without letter case.
bool compareTagValues(const std::wstring& a, const std::wstring& b, bool ignoreCase, bool trim);

// Groups rows with the same field code and exactly equal values into new
// clusters appended to out (in the order of their first rows). Rows that
// already have a cluster, or equal no other row, are left alone. The caller
// owns the new clusters.
void buildAutoTagClusters(const std::vector<AutoTagsTableRow*>& rows,
                          std::vector<AutoTagEdits*>& out);

}  // namespace Corvanta
