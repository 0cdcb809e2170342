// The library's own write callback and the mapping of job status codes to
// the results of the function interface.
#pragma once

extern "C" {

// Write callback of the output record: user is the host's FILE*.  Writes all
// count bytes and pushes them to the stream's file, answering 1, or 0 when the
// stream refuses them (a short write, a failed flush or the stream's error
// flag set), so that a full disk fails the job instead of losing bytes
// silently.  A count of 0 writes nothing and answers 1; a null stream answers 0.
int write_stream_bytes(void* user, char* bytes, unsigned count);

// Job status to interface result: kJobOk -> kResultOk, kJobNoObject ->
// kResultNoMemory, kJobWrongState -> kResultWrongState, any other -> kResultFailed.
int map_status(int status);

}  // extern "C"
