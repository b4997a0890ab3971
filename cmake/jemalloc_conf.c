/* jemalloc's options for the statically linked tool (see static_link.cmake).
 * One arena: the tool's worker threads mostly wait for Helm processes, and
 * with jemalloc's default of four arenas per CPU a sync with hundreds of
 * workers spent more time setting up arenas than the work itself took.
 * Retained mappings: without them every new extent was a mapping of its own
 * (a thousand mmap calls to load a 2,000-release state file, a tenth of its
 * time); with them the loads measured peak no higher. */
const char* malloc_conf = "narenas:1,retain:true";
