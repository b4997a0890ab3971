/* jemalloc's options for the statically linked tool (see static_link.cmake).
 * One arena: the tool's worker threads mostly wait for Helm processes, and
 * with jemalloc's default of four arenas per CPU a sync with hundreds of
 * workers spent more time setting up arenas than the work itself took.
 * No retained mappings: with them, the memory freed between the two
 * renderings of a large state file stayed resident and its load peaked a
 * quarter higher, at no gain in speed. */
const char* malloc_conf = "narenas:1,retain:true";
