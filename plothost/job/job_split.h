// A file of consecutive printer jobs, as a multi-page plot writes it (a printer takes one
// job after another on one stream): where each job starts and ends.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace job {

// [begin, end) of each job, in order; one range for a file of one job. A PJL job begins
// with the universal exit followed by "@PJL"; a QDPX job ends with its job record and the
// next begins with another.
std::vector<std::pair<size_t, size_t>> split_jobs(const std::string& bytes);

}  // namespace job
