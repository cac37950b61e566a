// KDTimeUtils: wall-clock readings and the local date stamps "YYYYMMDD-HHMMSS" that name backups and
// record times. No state of its own; currentTimeSeconds honours the settings' mock time. Any thread.
#pragma once
#include <cstdint>
#include <string>

int64_t currentTimeMillis();
// Settings::mockTime when it is not 0, else seconds since 1970.
int64_t currentTimeSeconds();
// The real local time as "%04d%02d%02d-%02d%02d%02d".
std::string makeDateStamp();
// The stamp read as local time, fields clamped and carried by mktime (30 February becomes 1 or 2 March);
// 0 for a text of another form.
int64_t parseDateStamp(const std::string& stamp);
