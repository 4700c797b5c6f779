#pragma once

// What this process used so far: its CPU time, user and system, over all its threads, and the
// most memory it held resident.

double ProcessCpuSeconds();
long PeakResidentKb();
