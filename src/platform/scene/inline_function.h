#pragma once
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

template <class Signature, std::size_t Bytes = 64>
class InlineFunction;

namespace inline_function_detail {
template <class T>
struct is_std_function : std::false_type {};
template <class S>
struct is_std_function<std::function<S>> : std::true_type {};
}  // namespace inline_function_detail

/// A move-only callable like `std::function`, that keeps a callable of up to `Bytes` bytes inside
/// itself instead of on the heap. Tweens, timers and signals hold their callbacks in one, so
/// that a fade or a timeout whose lambda captures a handle and a shared material allocates
/// nothing (the standard library's own buffer holds only 16 trivially copied bytes). A larger
/// callable still works, on the heap.
template <class R, class... Args, std::size_t Bytes>
class InlineFunction<R(Args...), Bytes> {
 public:
  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}
  template <
      class F, class D = std::decay_t<F>,
      class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> ||
                  inline_function_detail::is_std_function<D>::value) {
      if (!static_cast<bool>(f)) return;  // an empty std::function or a null pointer stays empty
    }
    if constexpr (fits_inside<D>()) {
      ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
      ops_ = &kInlineOps<D>;
    } else {
      ::new (static_cast<void*>(buf_)) D*(new D(std::forward<F>(f)));
      ops_ = &kHeapOps<D>;
    }
  }
  InlineFunction(InlineFunction&& o) noexcept { take(o); }
  InlineFunction& operator=(InlineFunction&& o) noexcept {
    if (this != &o) {
      reset();
      take(o);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  R operator()(Args... args) const { return ops_->call(buf_, std::forward<Args>(args)...); }
  /// Destroys the callable (and what it captured); the function is empty after.
  void reset() {
    if (!ops_) return;
    const Ops* ops = ops_;
    ops_ = nullptr;
    ops->destroy(buf_);
  }

 private:
  struct Ops {
    R (*call)(void* at, Args&&... args);
    void (*move)(void* from, void* to);  // leaves `from` destroyed
    void (*destroy)(void* at);
  };

  template <class D>
  static constexpr bool fits_inside() {
    return sizeof(D) <= Bytes && alignof(D) <= alignof(std::max_align_t) &&
           std::is_nothrow_move_constructible_v<D>;
  }

  template <class D>
  static constexpr Ops kInlineOps{
      [](void* at, Args&&... args) -> R { return (*static_cast<D*>(at))(std::forward<Args>(args)...); },
      [](void* from, void* to) {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* at) { static_cast<D*>(at)->~D(); }};
  template <class D>
  static constexpr Ops kHeapOps{
      [](void* at, Args&&... args) -> R { return (**static_cast<D**>(at))(std::forward<Args>(args)...); },
      [](void* from, void* to) { ::new (to) D*(*static_cast<D**>(from)); },
      [](void* at) { delete *static_cast<D**>(at); }};

  void take(InlineFunction& o) {
    if (!o.ops_) return;
    o.ops_->move(o.buf_, buf_);
    ops_ = o.ops_;
    o.ops_ = nullptr;
  }

  alignas(std::max_align_t) mutable unsigned char buf_[Bytes];
  const Ops* ops_ = nullptr;
};
