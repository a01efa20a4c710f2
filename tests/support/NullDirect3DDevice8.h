/*
 * Gives the Direct3D 8 interfaces concrete classes, so that a fake can be built after overriding
 * only the methods its test is about. The classes do not depend on each other: no creation method
 * here makes an object of another class, so a test obtains one with new or from a derived fake's
 * override. They share the reference counting of one base template, and ClearOut serves the
 * methods that hand back a pointer. None of them adds a field, so no method's answer depends on an
 * earlier call.
 */
#pragma once

// Do-nothing implementations of the Direct3D 8 interfaces for tests. Every operation fails
// with D3DERR_INVALIDCALL (or answers 0 / nothing), sets any out-pointer to nullptr, and
// changes nothing. A test fake derives from one and overrides the few operations it needs.
//
// Reference counting is real: an object starts with one reference (the creator's) and deletes
// itself when the last is released, so create them with new and drop them with Release, or
// hold them in ardentis::d3d8::ComPtr (ComPtr<T>::Adopt(new Fake)). RefCount() lets a test
// check that the code under test gave back what it took.

#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::fakes {

// The counted-reference part shared by all null objects: the runtime's own.
template <class Interface>
using NullRefCounted = d3d8::RefCounted<Interface>;

// T is deduced from the argument, so one template serves both the interface pointers of the
// creation methods and the BYTE pointers of Lock. A null out is accepted and left alone.
template <class T>
inline void ClearOut(T** out) {
  if (out != nullptr) {
    *out = nullptr;
  }
}

// GetDesc does not touch the descriptor it is given, so a caller that ignores the result reads
// whatever it had put there itself.
class NullDirect3DSurface8 : public NullRefCounted<IDirect3DSurface8> {
 public:
  HRESULT GetDesc(D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
};

class NullDirect3DVertexBuffer8 : public NullRefCounted<IDirect3DVertexBuffer8> {
 public:
  // The pointer is cleared before failing, so a caller that ignores the result gets nullptr and
  // not a stale address from an earlier lock.
  HRESULT Lock(UINT, UINT, BYTE** data, DWORD) override {
    ClearOut(data);
    return D3DERR_INVALIDCALL;
  }
  HRESULT Unlock() override { return D3DERR_INVALIDCALL; }
};

class NullDirect3DIndexBuffer8 : public NullRefCounted<IDirect3DIndexBuffer8> {
 public:
  // The same contract as the vertex buffer's Lock: the result is a failure and the data pointer is
  // null.
  HRESULT Lock(UINT, UINT, BYTE** data, DWORD) override {
    ClearOut(data);
    return D3DERR_INVALIDCALL;
  }
  HRESULT Unlock() override { return D3DERR_INVALIDCALL; }
};

// With no levels to report, a loop over GetLevelCount runs zero times, and asking for level 0
// directly fails too.
class NullDirect3DTexture8 : public NullRefCounted<IDirect3DTexture8> {
 public:
  DWORD GetLevelCount() override { return 0; }
  HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
  HRESULT LockRect(UINT, D3DLOCKED_RECT* lockedRect, const RECT*, DWORD) override {
    // The out-parameter is a structure and not a pointer to a pointer, so ClearOut does not fit
    // and both fields are reset by hand.
    if (lockedRect != nullptr) {
      lockedRect->Pitch = 0;
      lockedRect->pBits = nullptr;
    }
    return D3DERR_INVALIDCALL;
  }
  HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
};

// A derived fake that needs a working call must override it, since even state setters and draws
// report failure here. Code under test that checks results therefore takes its error path by
// default.
class NullDirect3DDevice8 : public NullRefCounted<IDirect3DDevice8> {
 public:
  HRESULT TestCooperativeLevel() override { return D3DERR_INVALIDCALL; }
  HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    return D3DERR_INVALIDCALL;
  }
  // The caps structure stays as the caller filled it; a fake that should describe a device has to
  // override this.
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) override {
    ClearOut(surface);
    return D3DERR_INVALIDCALL;
  }
  // The method returns void, so an empty body is the only way to do nothing and no failure can be
  // reported.
  void SetCursorPosition(INT, INT, DWORD) override {}
  HRESULT GetInfo(DWORD, void*, DWORD) override { return D3DERR_INVALIDCALL; }

  // The creation methods follow one pattern: clear the caller's pointer, then fail. No object is
  // made, so the caller has nothing to release.
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL,
                             IDirect3DVertexBuffer8** vertexBuffer) override {
    ClearOut(vertexBuffer);
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL,
                            IDirect3DIndexBuffer8** indexBuffer) override {
    ClearOut(indexBuffer);
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                        IDirect3DTexture8** texture) override {
    ClearOut(texture);
    return D3DERR_INVALIDCALL;
  }

  HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
  HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
    return D3DERR_INVALIDCALL;
  }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
  HRESULT LightEnable(DWORD, BOOL) override { return D3DERR_INVALIDCALL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetTexture(DWORD, IDirect3DTexture8*) override { return D3DERR_INVALIDCALL; }

  HRESULT BeginStateBlock() override { return D3DERR_INVALIDCALL; }
  HRESULT EndStateBlock(DWORD* token) override {
    // A token is a number, so it is set to 0 where the pointer-returning methods use nullptr; a
    // null token pointer is accepted.
    if (token != nullptr) {
      *token = 0;
    }
    return D3DERR_INVALIDCALL;
  }
  HRESULT CaptureStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT ApplyStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT DeleteStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }

  HRESULT SetVertexShader(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override {
    return D3DERR_INVALIDCALL;
  }
};

// Reports a machine without adapters: the count is 0, so code that enumerates adapters ends before
// it asks about modes or caps.
class NullDirect3D8 : public NullRefCounted<IDirect3D8> {
 public:
  UINT GetAdapterCount() override { return 0; }
  HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
  UINT GetAdapterModeCount(UINT) override { return 0; }
  HRESULT EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override {
    // This one answers D3DERR_NOTAVAILABLE, the code Direct3D uses for an unsupported combination,
    // so callers see a refused format and not a bad argument.
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                       IDirect3DDevice8** device) override {
    // A derived fake usually overrides this to hand out its own device; until then the caller's
    // pointer ends up null.
    ClearOut(device);
    return D3DERR_INVALIDCALL;
  }
};

}  // namespace ardentis::fakes
