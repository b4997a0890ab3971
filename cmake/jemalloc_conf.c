/* jemalloc's options for the statically linked tool (see static_link.cmake).
 * One arena: the tool's worker threads mostly wait for Helm processes, and
 * with jemalloc's default of four arenas per CPU a sync with hundreds of
 * workers spent more time setting up arenas than the work itself took.
 * Retained mappings: without them every new extent was a mapping of its own
 * (a thousand mmap calls to load a 2,000-release state file, a tenth of its
 * time); with them the loads measured peak no higher.
 * Thread caches trimmed after every 1 MiB allocated instead of 64 KiB: each
 * trim shrinks the refills that follow, and a load that builds a large tree
 * spent a tenth of its instructions refilling and flushing small bins; the
 * loads and renders measured peak the same (a few MiB more for a 90 MiB
 * batch of renders). */
const char* malloc_conf = "narenas:1,retain:true,tcache_gc_incr_bytes:1048576";
