#pragma once

#include <QPointF>
#include <QTransform>
#include <QVector3D>

#include <array>

// A 4×4 transform in double precision for 3-D effects on flat widgets (the
// turning book cover). Column vectors: a point p maps to M · (x, y, z, 1).
// Screen axes: x right, y down, z towards the viewer.
//
// Entry (3, 2) is the perspective factor: w = 1 + factor × z, so a point lifted
// towards the viewer grows. QTransform::rotate(a, Qt::YAxis) hides a fixed
// viewing distance of 1024; build the projection here instead.
class Matrix4
{
public:
    Matrix4();  // identity

    [[nodiscard]] static Matrix4 identity() { return {}; }
    [[nodiscard]] static Matrix4 translation(qreal x, qreal y, qreal z = 0);
    // Right-handed rotations in radians. About z a positive angle turns
    // clockwise on screen, as everywhere in the kit.
    [[nodiscard]] static Matrix4 rotationX(qreal angle);
    [[nodiscard]] static Matrix4 rotationY(qreal angle);
    [[nodiscard]] static Matrix4 rotationZ(qreal angle);
    // Identity with the perspective factor in entry (3, 2).
    [[nodiscard]] static Matrix4 perspective(qreal factor);

    [[nodiscard]] qreal entry(int row, int column) const { return m_m[size_t(row)][size_t(column)]; }
    void setEntry(int row, int column, qreal value) { m_m[size_t(row)][size_t(column)] = value; }

    // this · other: other applies first.
    [[nodiscard]] Matrix4 operator*(const Matrix4 &other) const;
    // In place, post-multiplied (the new step applies first, as in a chain of
    // "then rotate" calls on a canvas).
    Matrix4 &rotateX(qreal angle);
    Matrix4 &rotateY(qreal angle);
    Matrix4 &rotateZ(qreal angle);
    Matrix4 &translate(qreal x, qreal y, qreal z = 0);

    // The projected screen point of a point of the z = 0 plane.
    [[nodiscard]] QPointF map(QPointF point) const;
    // The full transform of a 3-D point with the perspective divide.
    [[nodiscard]] QVector3D map(const QVector3D &point) const;

    // The transform of the z = 0 plane onto the screen: the 4×4 matrix with its
    // z row and column dropped, keeping the perspective row.
    [[nodiscard]] QTransform toTransform() const;

    // The same transform applied about origin (moved there, transformed, moved
    // back), as for a layer whose pivot is a point of the widget.
    [[nodiscard]] QTransform toTransform(QPointF origin) const;

    // The perspective turn about a screen axis (Qt::XAxis, Qt::YAxis or
    // Qt::ZAxis) through origin: perspective(factor) · rotation(angle).
    [[nodiscard]] static QTransform perspectiveRotation(Qt::Axis axis, qreal angle, qreal factor, QPointF origin = {});

    bool operator==(const Matrix4 &other) const = default;

private:
    std::array<std::array<qreal, 4>, 4> m_m{};
};
