#pragma once
// One call through IDispatch::Invoke as the control's members see it: the host's arguments in
// parameter order, checked and converted against the member's row of the type library, and the
// result and by-reference values written back.
#include <QString>
#include <cstdint>
#include <vector>

#include "com/Com.h"
#include "gscell/TypeLibrary.h"

namespace gscell {

class Call {
 public:
  Call(const MemberInfo& member, com::DISPPARAMS* params, com::VARIANT* result);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Checks the count, the named arguments and the types; the failing argument goes to argError.
  com::HRESULT prepare(std::uint32_t* argError);
  bool given(int i) const;
  int integer(int i, int fallback = 0) const;
  double real(int i, double fallback = 0) const;
  bool boolean(int i, bool fallback = false) const;
  QString text(int i) const;
  void setResult(int v);
  void setResult(bool v);
  void setResult(const QString& v);
  // Writes back into a by-reference argument.
  void setOut(int i, int v);
  void setOut(int i, bool v);
  void setOut(int i, const QString& v);

 private:
  const MemberInfo& member_;
  com::DISPPARAMS* params_;
  com::VARIANT* result_;
  std::vector<com::VARIANT*> raw_;    // as given, in parameter order
  std::vector<com::VARIANT> values_;  // converted to the declared types
};

}  // namespace gscell
