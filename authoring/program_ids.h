// The two IDs of a loaded programming image, read the way both the upgrade's "Browse" and a
// target's Add read them.
#pragma once

#include <cstdint>
#include <string>

#include "ecuserver/ecu_server.h"

class CProgBase;

struct ProgramIds {
  std::string softwareID;
  std::string calibrationID;
};

enum class IdLookup {
  ok,
  noParameterTables,  // the image has no table address: nothing can be looked up
  noSwIdParameter,    // the database does not know "SwIdTxt" for the image's ids
  swIdUnreadable,     // the software-ID item cannot be read, or is longer than its room
  noCalIdParameter,   // the database does not know "CalIdTxt" for the image's ids
  calIdUnreadable,    // the calibration-ID item cannot be read, or is longer than its room
  databaseUnusable,   // a lookup found nothing because the database itself cannot be used
};

// What a lookup that found nothing met, for its message.
struct IdLookupDetail {
  const char* parameter = "";  // "SwIdTxt" or "CalIdTxt"
  uint8_t projectId = 0, table0Rev = 0;
  uint8_t table = 0, item = 0;  // where the database puts the parameter
  uint64_t length = 0;          // the parameter's length as the database gives it
  TdbStatus database;           // why the database could not be used
};

// The database ids of the image: items 0 and 1 of parameter table 0, one byte each, 6 and 9 when
// they cannot be read. Needs the table directories that the software-ID lookup fills.
void ReadDatabaseIds(CProgBase& image, uint8_t& projectId, uint8_t& table0Rev);

// The software ID (default database ids allowed), then the calibration ID through a server of
// its own: the text of "CalIdTxt" up to its first zero byte. When a lookup finds nothing, detail
// (when given) says what it met: the database that could not be used (a failed query included),
// or the parameter and where it was looked for.
IdLookup ReadProgramIds(CProgBase& image, ProgramIds& ids, IdLookupDetail* detail = nullptr);
