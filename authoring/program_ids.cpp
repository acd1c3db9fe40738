#include "authoring/program_ids.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ecuserver/ecu_server.h"
#include "prog/prog_base.h"
#include "prog/prog_io.h"

void ReadDatabaseIds(CProgBase& image, uint8_t& projectId, uint8_t& table0Rev) {
  if (image.ReadTableItem(0, 0, &projectId, 0, 1) != TABLE_OK) projectId = 6;
  if (image.ReadTableItem(0, 1, &table0Rev, 0, 1) != TABLE_OK) table0Rev = 9;
}

namespace {

// A parameter the server did not give: the database's fault when it could not be used (its
// schema, or the query itself), else the parameter's absence.
IdLookup MissingParameter(const CECUServer& server, IdLookup otherwise, IdLookupDetail& detail) {
  if (server.GetStatus().problem == TdbProblem::none) return otherwise;
  detail.database = server.GetStatus();
  return IdLookup::databaseUnusable;
}

void NoteParameter(const ParameterInfo& info, IdLookupDetail& detail) {
  detail.table = info.nTable;
  detail.item = info.nItem;
  detail.length = uint64_t{info.SizeFactor1()} * info.SizeFactor2();
}

// Asks a server of its own where the database puts the parameter for the ids in detail; false,
// with failure set (absent when the database is sound), when it does not say.
bool FindParameter(const char* name, IdLookup absent, IdLookupDetail& detail, ParameterInfo& info, IdLookup& failure) {
  detail.parameter = name;
  CECUServer server;
  server.OpenDefaultTDBOffline(detail.projectId, detail.table0Rev);
  if (!server.GetParameterInfo(name, &info)) {
    failure = MissingParameter(server, absent, detail);
    return false;
  }
  NoteParameter(info, detail);
  return true;
}

// Why the software-ID lookup found nothing, asked again: the lookup's server is gone with what it
// met. The ids are those it used.
IdLookup SoftwareIdFailure(CProgBase& image, IdLookupDetail& detail) {
  detail.parameter = "SwIdTxt";
  if (image.m_dwTableAddress == 0) return IdLookup::noParameterTables;
  ParameterInfo info;
  IdLookup failure = IdLookup::swIdUnreadable;
  FindParameter(detail.parameter, IdLookup::noSwIdParameter, detail, info, failure);
  return failure;
}

}  // namespace

IdLookup ReadProgramIds(CProgBase& image, ProgramIds& ids, IdLookupDetail* detailOut) {
  IdLookupDetail local;
  IdLookupDetail& detail = detailOut ? *detailOut : local;
  std::string softwareID;
  // First: it fills the table directories that every later item read needs.
  const bool softwareIdFound = image.ReadSoftwareIdText(softwareID, 1);
  ReadDatabaseIds(image, detail.projectId, detail.table0Rev);
  if (!softwareIdFound) return SoftwareIdFailure(image, detail);

  ParameterInfo info;
  IdLookup failure = IdLookup::ok;
  if (!FindParameter("CalIdTxt", IdLookup::noCalIdParameter, detail, info, failure)) return failure;

  // The product wraps at 32 bits, as the database's 32-bit factors do. Lengths of 2^31 and more
  // are outside what a text here can be.
  const uint32_t n = info.SizeFactor2() * info.SizeFactor1();
  detail.length = n;
  if (n >= (uint32_t{1} << 31)) return IdLookup::calIdUnreadable;
  // No item is longer than kTableMaxItemBytes, so a larger room changes nothing but the
  // allocation: bytes past the item stay zero either way.
  const uint32_t room = std::min(n, kTableMaxItemBytes);
  std::vector<uint8_t> buffer(room, 0);
  if (image.ReadTableItem(info.nTable, info.nItem, buffer.data(), 0, room) != TABLE_OK)
    return IdLookup::calIdUnreadable;
  const auto end = std::find(buffer.begin(), buffer.end(), uint8_t{0});

  ids.softwareID = std::move(softwareID);
  ids.calibrationID.assign(buffer.begin(), end);
  return IdLookup::ok;
}
