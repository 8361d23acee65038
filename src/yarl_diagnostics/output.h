// Where renderers write: a text sink that may refuse a write. A renderer stops at the first
// refused write and reports it; what was written stays written.
#pragma once

#include <string>
#include <string_view>

namespace yarl::diagnostics {

class OutputSink {
  public:
    [[nodiscard]] virtual bool write(std::string_view text) = 0;

  protected:
    ~OutputSink() = default;
};

// Appends to a string; never refuses.
class StringOutput final : public OutputSink {
  public:
    explicit StringOutput(std::string& out) : out_(out) {}
    [[nodiscard]] bool write(std::string_view text) override {
        out_.append(text);
        return true;
    }

  private:
    std::string& out_;
};

}  // namespace yarl::diagnostics
