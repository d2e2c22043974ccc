/*
 * Describes the control's callable members as function descriptions, built once from kMembers into
 * a static table that the TypeInfo object and the two free lookups all read. Each member's
 * descriptor string is read two characters at a time: a flag character and a type character per
 * parameter. Members that share a dispid and call kind are kept once. Names are matched without
 * regard to ASCII case.
 */
#include "gscell/TypeInfo.h"

#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "gscell/TypeLibrary.h"

namespace gscell {
namespace {

// The parameter vector lives beside the description, so desc.params can point into storage that
// lasts as long as the table.
struct Described {
  std::string name;
  com::FUNCDESC desc;
  std::vector<com::PARAMDESC> params;
};

com::INVOKEKIND invokeKindOf(MemberKind k) {
  switch (k) {
    case MemberKind::PropertyGet:
      return com::INVOKE_PROPERTYGET;
    case MemberKind::PropertyPut:
      return com::INVOKE_PROPERTYPUT;
    default:
      return com::INVOKE_FUNC;
  }
}

// One description per (dispid, kind): a member the host calls both by identifier and by name
// appears once.
const std::vector<Described>& described() {
  // A function-local static, so the table is built on first use and only once.
  static const std::vector<Described> table = [] {
    std::vector<Described> out;
    out.reserve(kMemberCount);
    for (const MemberInfo& m : kMembers) {
      bool seen = false;
      for (const auto& d : out)
        seen = seen || (d.desc.memid == m.dispid && d.desc.invkind == invokeKindOf(m.kind));
      if (seen) continue;
      Described d;
      d.name = m.name;
      // Parameters come in pairs. A trailing single character is ignored, and a '\0' in either
      // place ends the list.
      for (const char* p = m.descriptor; p[0] && p[1]; p += 2) {
        com::PARAMDESC pd;
        pd.vt = variantTypeOf(p[1]);
        // The flag '1' marks a by-reference parameter, '2' an optional one, and '3' both.
        if (p[0] == '1' || p[0] == '3') pd.vt |= com::VT_BYREF;
        if (p[0] == '2' || p[0] == '3') pd.flags = com::PARAMFLAG_FOPT;
        d.params.push_back(pd);
      }
      d.desc.memid = m.dispid;
      d.desc.invkind = invokeKindOf(m.kind);
      d.desc.cParams = static_cast<std::uint16_t>(d.params.size());
      // A result of '-' gives VT_EMPTY, for a member with no result.
      d.desc.resultType = m.result == '-' ? com::VARTYPE{com::VT_EMPTY} : variantTypeOf(m.result);
      out.push_back(std::move(d));
    }
    // The pointers are set only once out holds all its elements. Moving out into table keeps each
    // vector's storage, so they stay valid.
    for (auto& d : out) d.desc.params = d.params.data();
    return out;
  }();
  return table;
}

bool sameName(std::u16string_view a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Any code unit above 127 fails the match, so only ASCII names can match.
    if (a[i] > 127 ||
        std::tolower(static_cast<int>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

class TypeInfo final : public com::ITypeInfo {
 public:
  com::HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return com::E_POINTER;
    if (iid == com::IID_IUnknown || iid == com::IID_ITypeInfo) {
      *out = static_cast<com::ITypeInfo*>(this);
      AddRef();
      return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return refs_.add(); }
  com::ULONG Release() override { return refs_.release(this); }
  com::HRESULT GetFuncCount(std::uint32_t* count) override {
    if (!count) return com::E_POINTER;
    *count = static_cast<std::uint32_t>(described().size());
    return com::S_OK;
  }
  com::HRESULT GetFuncDesc(std::uint32_t index, const com::FUNCDESC** desc) override {
    if (!desc) return com::E_POINTER;
    if (index >= described().size()) return com::DISP_E_BADINDEX;
    *desc = &described()[index].desc;
    return com::S_OK;
  }
  com::HRESULT GetNames(com::DISPID memid, com::BSTR* name) override {
    if (!name) return com::E_POINTER;
    for (const auto& d : described()) {
      if (d.desc.memid != memid) continue;
      // The name is widened one byte per UTF-16 unit. The first description with this dispid is
      // used, whatever its kind.
      std::u16string u(d.name.begin(), d.name.end());
      *name = com::SysAllocStringLen(u.data(), static_cast<std::uint32_t>(u.size()));
      return com::S_OK;
    }
    *name = nullptr;
    return com::DISP_E_MEMBERNOTFOUND;
  }
  com::HRESULT FindMember(const char16_t* name, com::INVOKEKIND kind,
                          const com::FUNCDESC** desc) override {
    if (!name || !desc) return com::E_POINTER;
    for (const auto& d : described()) {
      // The kind must match too, so a property get and a put of the same name are told apart.
      if (d.desc.invkind == kind && sameName(name, d.name)) {
        *desc = &d.desc;
        return com::S_OK;
      }
    }
    *desc = nullptr;
    return com::DISP_E_MEMBERNOTFOUND;
  }

 private:
  // The destructor is private, so the object cannot be deleted directly or made on the stack.
  // RefCount, a friend, is the only outside code that can reach it.
  ~TypeInfo() = default;
  friend class com::RefCount;
  com::RefCount refs_;
};

}  // namespace

com::ITypeInfo* newTypeInfo() { return new TypeInfo; }

const com::FUNCDESC* findFuncDesc(com::DISPID id, com::INVOKEKIND kind) {
  for (const auto& d : described())
    if (d.desc.memid == id && d.desc.invkind == kind) return &d.desc;
  return nullptr;
}

com::DISPID dispidOfName(std::u16string_view name) {
  // Kind is ignored here: the first description whose name matches gives the dispid, and
  // DISPID_UNKNOWN is returned when none does.
  for (const auto& d : described())
    if (sameName(name, d.name)) return d.desc.memid;
  return com::DISPID_UNKNOWN;
}

}  // namespace gscell
