#pragma once
// The GSCell control object: the workbook behind the IGSCell dispatch interface, and the hosting
// interface through which a host window gets the control's view.
#include <QPointer>

#include "com/Com.h"
#include "gscell/Call.h"
#include "gscell/Workbook.h"

class QWidget;

namespace gscell {

class SheetView;

class Control final : public com::IDispatch, public com::IControlHosting {
 public:
  Control();

  // IUnknown
  com::HRESULT QueryInterface(const com::IID& iid, void** out) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  // IDispatch
  com::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  com::HRESULT GetTypeInfo(std::uint32_t index, com::LCID lcid, com::ITypeInfo** info) override;
  com::HRESULT GetIDsOfNames(const com::IID& iid, const char16_t* const* names, std::uint32_t count,
                             com::LCID lcid, com::DISPID* ids) override;
  com::HRESULT Invoke(com::DISPID member, const com::IID& iid, com::LCID lcid, std::uint16_t flags,
                      com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* exception,
                      std::uint32_t* argError) override;
  // IControlHosting
  com::HRESULT AttachToWindow(com::HWND window) override;
  com::HRESULT DetachFromWindow() override;

  Workbook& workbook() { return workbook_; }
  int updateDepth() const { return updateDepth_; }
  // The workbook changed: recalculate and repaint now unless an update bracket is open.
  void changed(bool layout = false);
  // What the user typed into a cell of the view ("=…" is a formula); refused while read-only.
  void userEdit(int col, int row, const QString& text);
  void selectPage(int index);

 private:
  ~Control();
  friend class SheetView;
  using Handler = com::HRESULT (Control::*)(Call&);
  // The type library's row that a call of `id` with `flags` reaches and the handler that answers
  // it; both null when the control does not implement that member.
  struct Binding {
    const MemberInfo* member;
    Handler handler;
  };
  static Binding find(com::DISPID id, std::uint16_t flags);

  // One handler for each member the control implements, declared from its member list.
#define GSCELL_MEMBER(name, kind, handler) com::HRESULT handler(Call& c);
#define GSCELL_ALSO(name, kind, handler)
#define GSCELL_UNIMPLEMENTED(name, kind)
#include "gscell/ControlHandlers.inc"

  Page* pageFor(int index);
  template <typename Change>
  void formatCells(int col, int row, Change change);
  void setFooterOrHeader(QString* target, Call& c);
  // Puts `next` in place of the workbook, keeping the settings the host has made (hostSettings_).
  void replaceWorkbook(Workbook next);

  // The settings that are the host's once it has made them through their members: how the
  // control's window looks (headings, page tabs, scroll bars) and the page furniture of printing
  // (head, foot, centring). A workbook that is loaded or reset afterwards does not change them;
  // settings the host never made come from the workbook.
  enum HostSetting : unsigned {
    HostTopLabel = 1,
    HostSideLabel = 2,
    HostPageLabel = 4,
    HostHScroll = 8,
    HostVScroll = 16,
    HostHead = 32,
    HostFoot = 64,
    HostCentring = 128,
  };
  unsigned hostSettings_ = 0;

  friend class com::RefCount;
  com::RefCount refs_;
  Workbook workbook_;
  int updateDepth_ = 0;
  bool pendingLayout_ = false;
  QPointer<QWidget> host_;
  SheetView* view_ = nullptr;
};

}  // namespace gscell
