// A readable listing of a printer job of either language.
#pragma once
#include <string>

namespace job {

struct Job;

std::string dump_job(const std::string& bytes);
// The same for a job already read; a truncated job ends with one line at its offset.
std::string dump_job(const std::string& bytes, const Job& job);

}  // namespace job
