/*
 * Takes a unit's channel back to its start and resets its end-of-file state; a unit without a
 * connection is left alone.
 */
#include <sys/stat.h>

#include "files/channel.h"
#include "files/run_error.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"

namespace fluxcal {

static bool file_is_empty(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && status.st_size == 0;
}

void rewind_unit(UnitNumber unit) {
    Connection* connection = find_unit(unit);
    if (connection == nullptr) return;
    if (const int error = rewind_channel(connection->channel)) raise_system_error(error);
    // A size of 0 gives at_end straight away; a failed fstat counts as not empty.
    connection->end_of_file =
        file_is_empty(connection->channel.descriptor) ? EndOfFile::at_end : EndOfFile::not_at_end;
}

}  // namespace fluxcal
