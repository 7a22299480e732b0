#pragma once
// `pelorix-cli job run JOB.ini`: a production run on the command line, one worker per port on
// threads of their own (production/ProductionWorker.h). A line on stdout for every chip done, the
// run's end and its counts at the end; the CSV log holds the rest.
#include <filesystem>

class DeviceCatalogue;

#include "chip/Outcome.h"
#include "cli/CliArguments.h"
#include "cli/CliMain.h"
#include "cli/ImageFiles.h"

// devices: the catalogue the job's device is looked up in.
Outcome RunJob(const CliArguments& args, CliEnvironment& environment, const CliTranslator& translate,
               const DeviceCatalogue& devices);
