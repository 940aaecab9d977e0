/*
 * Composes 4×4 transforms and reduces them to the QTransform that draws a flat layer. The
 * factories start from identity and overwrite the entries they need, and the in-place steps
 * multiply on the right. perspectiveRotation ties these together: projection, turn, then
 * toTransform, which wraps the matrix in translations about the pivot.
 */
#include "matrix4.h"

#include <cmath>

Matrix4::Matrix4()
{
    // The array starts zeroed by its member initialiser, so only the diagonal needs setting.
    for (int i = 0; i < 4; ++i)
        m_m[size_t(i)][size_t(i)] = 1.0;
}

Matrix4 Matrix4::translation(qreal x, qreal y, qreal z)
{
    Matrix4 m;
    m.setEntry(0, 3, x);
    m.setEntry(1, 3, y);
    m.setEntry(2, 3, z);
    return m;
}

Matrix4 Matrix4::rotationX(qreal angle)
{
    const qreal c = std::cos(angle), s = std::sin(angle);
    Matrix4 m;
    m.setEntry(1, 1, c);
    m.setEntry(1, 2, -s);
    m.setEntry(2, 1, s);
    m.setEntry(2, 2, c);
    return m;
}

Matrix4 Matrix4::rotationY(qreal angle)
{
    const qreal c = std::cos(angle), s = std::sin(angle);
    Matrix4 m;
    m.setEntry(0, 0, c);
    m.setEntry(0, 2, s);
    // The minus sign sits below the diagonal here, unlike in the x and z turns: at π/2 the point
    // (1, 0, 0) goes to (0, 0, -1), away from the viewer.
    m.setEntry(2, 0, -s);
    m.setEntry(2, 2, c);
    return m;
}

Matrix4 Matrix4::rotationZ(qreal angle)
{
    const qreal c = std::cos(angle), s = std::sin(angle);
    Matrix4 m;
    m.setEntry(0, 0, c);
    m.setEntry(0, 1, -s);
    m.setEntry(1, 0, s);
    m.setEntry(1, 1, c);
    return m;
}

Matrix4 Matrix4::perspective(qreal factor)
{
    Matrix4 m;
    m.setEntry(3, 2, factor);
    return m;
}

Matrix4 Matrix4::operator*(const Matrix4 &other) const
{
    // The product goes into a separate matrix, so the in-place steps can assign it to one of its
    // own operands.
    Matrix4 out;
    for (size_t r = 0; r < 4; ++r) {
        for (size_t c = 0; c < 4; ++c) {
            qreal sum = 0;
            for (size_t k = 0; k < 4; ++k)
                sum += m_m[r][k] * other.m_m[k][c];
            out.m_m[r][c] = sum;
        }
    }
    return out;
}

Matrix4 &Matrix4::rotateX(qreal angle)
{
    *this = *this * rotationX(angle);
    return *this;
}

Matrix4 &Matrix4::rotateY(qreal angle)
{
    *this = *this * rotationY(angle);
    return *this;
}

Matrix4 &Matrix4::rotateZ(qreal angle)
{
    *this = *this * rotationZ(angle);
    return *this;
}

Matrix4 &Matrix4::translate(qreal x, qreal y, qreal z)
{
    *this = *this * translation(x, y, z);
    return *this;
}

QPointF Matrix4::map(QPointF point) const
{
    const qreal x = m_m[0][0] * point.x() + m_m[0][1] * point.y() + m_m[0][3];
    const qreal y = m_m[1][0] * point.x() + m_m[1][1] * point.y() + m_m[1][3];
    // With z = 0 column 2 drops out of all three sums. The result is finite only where w is not 0.
    const qreal w = m_m[3][0] * point.x() + m_m[3][1] * point.y() + m_m[3][3];
    return {x / w, y / w};
}

QVector3D Matrix4::map(const QVector3D &point) const
{
    const qreal in[4] = {point.x(), point.y(), point.z(), 1.0};
    qreal out[4] = {0, 0, 0, 0};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k)
            out[r] += m_m[r][k] * in[k];
    return QVector3D(float(out[0] / out[3]), float(out[1] / out[3]), float(out[2] / out[3]));
}

QTransform Matrix4::toTransform() const
{
    // QTransform maps (x, y) to (m11 x + m21 y + m31, m12 x + m22 y + m32) over
    // (m13 x + m23 y + m33): its columns are our rows 0, 1 and 3.
    return QTransform(m_m[0][0], m_m[1][0], m_m[3][0], m_m[0][1], m_m[1][1], m_m[3][1], m_m[0][3], m_m[1][3],
                      m_m[3][3]);
}

QTransform Matrix4::toTransform(QPointF origin) const
{
    // The rightmost factor applies first and brings origin to (0, 0), so with a pure turn and
    // perspective the pivot stays where it is.
    const Matrix4 about = translation(origin.x(), origin.y()) * *this * translation(-origin.x(), -origin.y());
    return about.toTransform();
}

QTransform Matrix4::perspectiveRotation(Qt::Axis axis, qreal angle, qreal factor, QPointF origin)
{
    // The projection must stand left of the turn, as flat points get their depth from the turn.
    // About y by π/6 with factor 0.001, x = 100 becomes 86.6 at z = -50, w is 0.95 and the point
    // lands at 91.2; in the other order w would stay 1.
    Matrix4 m = perspective(factor);
    switch (axis) {
    case Qt::XAxis:
        m.rotateX(angle);
        break;
    case Qt::YAxis:
        m.rotateY(angle);
        break;
    case Qt::ZAxis:
        m.rotateZ(angle);
        break;
    }
    return m.toTransform(origin);
}
