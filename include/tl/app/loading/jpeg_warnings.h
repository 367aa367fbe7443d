// The JPEG library's warnings ("Corrupt JPEG data: 12 extraneous bytes
// before marker 0xd9", "Premature end of JPEG file") while the image
// library decodes a photograph. The library prints them on standard error
// without a file name, from whichever worker decodes, so they would come
// in any order and name nothing; caught, they are said with the
// photograph's name in list order.
//
// The catch works through the program's own jpeg_std_error, which every
// JPEG reader and writer of the process (the image library's included)
// calls to set up its error handling: it gives them a message printer that
// hands each message to the capture of the calling thread, and prints it
// as the library would where none is open.
#pragma once

#include <string>
#include <vector>

namespace tl {

// While it lives, the JPEG library's messages on this thread are kept
// instead of printed.
class JpegWarningCapture {
 public:
  JpegWarningCapture();
  ~JpegWarningCapture();
  JpegWarningCapture(const JpegWarningCapture&) = delete;
  JpegWarningCapture& operator=(const JpegWarningCapture&) = delete;

  // The messages so far, each without its line end.
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
  std::vector<std::string>* outer_;
};

}  // namespace tl
