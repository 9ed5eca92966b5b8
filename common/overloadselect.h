#pragma once

/// Picks one overload of an overloaded member function (usually a signal) for the
/// pointer-based form of QObject::connect:
///     connect(box, SELECT<int>::OVERLOAD_OF(&QSpinBox::valueChanged), ...);
template <typename... Args>
struct SELECT
{
    template <typename C, typename R>
    static constexpr auto OVERLOAD_OF(R (C::*pmf)(Args...)) -> decltype(pmf)
    {
        return pmf;
    }
};
