// Counts calls of the global operator new and delete while counting is on, so a
// test can show that a stretch of code touches the heap not at all.
#pragma once

struct HeapCounts {
  long allocations = 0;
  long releases = 0;
};

void StartCountingHeap();
HeapCounts StopCountingHeap();
