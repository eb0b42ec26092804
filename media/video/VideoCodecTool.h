#pragma once
// The video-codec command line, for trying the codec against other tools:
//   video-codec encode [--rate FPS] W H BITRATE IN.bgr OUT.h264 [KEPT.bgr]
// encodes raw 24-bit frames (B, G, R in memory) of W x H, taken FPS times a
// second (default 30) and time-stamped so, into an Annex-B stream of the
// frames that produced output; KEPT.bgr receives those input frames, so that
// frames skipped by the encoder's rate control drop out of both. It prints
// how many frames were encoded and the bit rate that the stream takes at
// that frame rate. An unsupported size prints the encoder's -1000 and writes
// no file.
//   video-codec decode IN.h264 OUT.bgr
// splits an Annex-B stream into access units, decodes each into a picture
// buffer of the receivers' size, writes each picture as raw B,G,R bytes and
// prints the picture count and size; a stream that gives no picture writes
// no file.
//   video-codec receive IN OUT.bgr
// feeds the records of IN (each a big-endian u32 length and one video frame
// packet: u16 width, u16 height, one access unit) in order to one fresh
// video receiver, prints the receiver's decode result for each record, one a
// line, and writes each picture as raw B,G,R bytes. An input that ends inside
// a record is reported after the results of the whole records.

#include <ostream>
#include <string>
#include <vector>

// Runs the command given by `arguments` (without the program name) and
// returns the exit status: 0 done, 1 a file could not be read or written, the
// codec gave nothing (encode, decode) or the input ends inside a record
// (receive), 2 a usage error. The summary goes to `out`, messages to `errors`.
int RunVideoCodecTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
