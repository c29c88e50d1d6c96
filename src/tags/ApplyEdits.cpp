// Writing accepted tag edits into the songs' files.

#include "tags/ApplyEdits.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/Log.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "tags/SongTags.h"

namespace Corvanta {

namespace {

AutoTagsTableRow* rowOf(AutoTagEdits* edit) {
  if (!edit || edit->isCluster()) return nullptr;
  return dynamic_cast<AutoTagsTableRow*>(edit);
}

// The setter of a song field code; null for fields that have none.
using Setter = bool (TagWriter::*)(const std::wstring&);
Setter setterFor(int fieldCode) {
  switch (fieldCode) {
    case kFieldAlbum:
      return &TagWriter::setAlbum;
    case kFieldArtist:
      return &TagWriter::setArtist;
    case kFieldTitle:
      return &TagWriter::setTitle;
    case kFieldTrack:
      return &TagWriter::setTrack;
    case kFieldYear:
      return &TagWriter::setYear;
    case kFieldGenre:
      return &TagWriter::setGenre;
    case kFieldComposer:
      return &TagWriter::setComposer;
    case kFieldConductor:
      return &TagWriter::setConductor;
    case kFieldOrchestra:
      return &TagWriter::setOrchestra;
    case kFieldLyricist:
      return &TagWriter::setLyricist;
    default:
      return nullptr;
  }
}

struct EditGroup {
  Song* song;
  std::wstring path;
  std::vector<AutoTagsTableRow*> rows;
};

// Sets the group's rows and saves the file once.
void applyGroup(EditGroup& group, EngineListener* listener, int ctx,
                std::vector<std::wstring>& failedPaths, std::vector<Song*>& changedSongs,
                std::unordered_set<Song*>& listed) {
  std::unique_ptr<TagWriter> writer = openTagDecoder(group.path, false);
  bool changed = false;
  for (AutoTagsTableRow* row : group.rows) {
    if (listener && listener->isCancelled(ctx)) break;
    if (!writer) continue;
    const Setter setter = setterFor(row->fieldCode);
    if (!setter) continue;
    const std::wstring value = row->proposedValue;
    if (((*writer).*setter)(value)) changed = true;
  }
  if (!changed) return;

  Song* song = group.song;
  struct WriteMark {
    Song* song;
    ~WriteMark() { song->flags &= ~Song::kBeingWritten; }
  } mark{song};
  song->flags |= Song::kBeingWritten;
  try {
    if (writer->savePendingChanges(false) != TagResult::kSaved) {
      failedPaths.push_back(group.path);
      return;
    }
    for (AutoTagsTableRow* row : group.rows) row->applied = true;
    if (listed.insert(song).second) changedSongs.push_back(song);
  } catch (...) {
    logException(L"Error in applyEdits (TagWriter::savePendingChanges)");
  }
}

}  // namespace

Song* findSongForEdit(Engine* engine, AutoTagEdits* row) {
  AutoTagsTableRow* edit = rowOf(row);
  if (!engine || !edit) return nullptr;
  return engine->findSongByPath(edit->path);
}

bool applyEdits(Engine* engine, const std::vector<AutoTagEdits*>& rows,
                std::vector<std::wstring>& failedPaths, std::vector<Song*>& changedSongs,
                EngineListener* listener, int ctx) {
  if (!listener && engine) listener = engine->listener;
  try {
    for (AutoTagEdits* edit : rows)
      if (AutoTagsTableRow* row = rowOf(edit)) row->applied = false;

    std::vector<EditGroup> groups;
    std::unordered_map<Song*, size_t> groupOf;
    for (AutoTagEdits* edit : rows) {
      if (!edit || !edit->isAccepted()) continue;
      AutoTagsTableRow* row = rowOf(edit);
      Song* song = findSongForEdit(engine, edit);
      if (!row || !song || (song->flags & Song::kReadOnly)) continue;
      auto [at, made] = groupOf.try_emplace(song, groups.size());
      if (made)
        groups.push_back(EditGroup{song, row->path, {row}});
      else
        groups[at->second].rows.push_back(row);
    }

    // Listed once per call (a later call lists it again).
    std::unordered_set<Song*> listed;
    for (EditGroup& group : groups) {
      if (listener && listener->isCancelled(ctx)) return true;
      applyGroup(group, listener, ctx, failedPaths, changedSongs, listed);
    }
    return true;
  } catch (...) {
    logException(L"applyEdits");
    return false;
  }
}

}  // namespace Corvanta
