#pragma once

// The report block's last section: the counted vertex reuse, after the lines of the driver's
// report and the timed detection, in their style. The timing says "No vertex cache detected"
// on adapters that reuse only inside batches; this section says what they do reuse.
//
//   --> Counted vertex reuse <--
//    Own layout : batch:1023,cache=direct:256
//    Shared layout : batch:1023,whole=4095,range,cache=direct:256
//    Validation : 12 meshes in 2 layouts, max error 0.0 %
//
// or, when counting was not available, the one line " Counting not available: REASON.".

#include <string>
#include <vector>

#include "analysis/ReuseRecord.h"

// Whether the counted analysis has run for the record (a detection that has not reached it
// yet has nothing to say).
bool CountedReuseRan(const ardentis::analysis::CountedReuse& counted);

// The section's lines, its heading first and an empty line last, without line ends; none
// when the analysis has not run.
std::vector<std::string> CountedReuseReportLines(const ardentis::analysis::CountedReuse& counted);
