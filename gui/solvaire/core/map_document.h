// `CSolvaireDoc`, the picker's document: the 49 state records of mapdata.idx with their outline
// parts, counties and stations, read from the data folder, and the list of every station in
// cli_stat.txt order (not owned). A load that fails says why and where in a message box
// and returns false; the caller then ends the picker. Nothing is ever written back.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solvaire/core/services.h"
#include "solvaire/core/state_record.h"

namespace kestrand::solvaire {

class CSolvaireDoc {
 public:
  // Reads mapdata.idx, states.bin, counties_n.bin and cli_stat.txt from `dataDir` ("." when it is
  // empty; each path is the folder, a backslash and the file name) and builds the state records,
  // projecting everything with `view` (which may be null). True when all four files were read.
  // Whatever the document held before is dropped first.
  bool OnNewDocument(std::string_view dataDir, const CSolvaireView* view, MessageBoxService& boxes,
                     WaitCursorService* wait = nullptr);

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  // The first record whose code equals `code` ignoring case, or null.
  CStateRecord* find_state(std::string_view code) const;

  std::vector<CMapObject*> m_stationList;  // every loaded station, in cli_stat.txt order; not owned
  std::vector<std::unique_ptr<CStateRecord>> m_stateList;  // in mapdata.idx order; owned

 private:
  bool m_modified = false;
};

// The path of a data file: the folder ("." when empty), one backslash, the file name.
std::string data_file_path(std::string_view dataDir, std::string_view fileName);

}  // namespace kestrand::solvaire
