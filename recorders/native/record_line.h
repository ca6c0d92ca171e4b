// The values of one capture record as JSON text, value by value, written as the PyVISA
// recorder writes it (recorders/pyvisa/pyvisa_quorl/values.py): integers in the
// byte form of their size, addresses as 8 bytes of hex, buffers as text where
// every byte is printable and as hex otherwise, cut to the keep limit.
#ifndef QUORL_RECORD_NATIVE_RECORD_LINE_H
#define QUORL_RECORD_NATIVE_RECORD_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorl_record {

// value's decimal digits.
void AppendDecimal(std::string& text, std::uint64_t value);

class RecordLine {
 public:
  RecordLine() { text_.reserve(512); }

  void Clear() {
    text_.clear();
    values_ = 0;
  }

  void Unsigned(const char* name, int code, unsigned size, std::uint64_t value);
  void Signed(const char* name, int code, unsigned size, std::int64_t value);
  void Real(const char* name, int code, unsigned size, double value);
  void Address(const char* name, int code, const void* address);
  // count bytes as hex, whatever they hold.
  void Bytes(const char* name, int code, const void* bytes, std::size_t count);
  // count bytes of whole elements of element bytes; longer than keep, the
  // first and last halves only, marked abbreviated.
  void Data(const char* name, int code, const void* bytes, std::size_t count, std::size_t element,
            std::size_t keep);
  // A value's head, {"name": NAME, "type": CODE, , made once for a value that
  // is written again and again (the PyVISA recorder's accelerator), and the
  // forms above with it.
  static std::string HeadOf(const char* name, int code);
  void Unsigned(std::string_view head, unsigned size, std::uint64_t value);
  void Signed(std::string_view head, unsigned size, std::int64_t value);
  void Address(std::string_view head, const void* address);
  void Data(std::string_view head, const void* bytes, std::size_t count, std::size_t element,
            std::size_t keep);

  // The index the next value takes: for "ret".
  int ValueCount() const { return values_; }

  // The values, separated by commas, without the brackets around them.
  const std::string& Text() const { return text_; }

 private:
  void Head(const char* name, int code);
  void Head(std::string_view head);
  // The forms after the head.
  void UnsignedValue(unsigned size, std::uint64_t value);
  void SignedValue(unsigned size, std::int64_t value);
  void AddressValue(const void* address);
  void DataValue(const unsigned char* bytes, std::size_t count, std::size_t element,
                 std::size_t keep);
  void Hex(const unsigned char* bytes, std::size_t count);

  std::string text_;
  int values_ = 0;
};

}  // namespace quorl_record

#endif
