/*
 * Turns a PlotSetup and a list of PlotOp into request packets for the simulated host, one packet
 * per request. Every packet goes through send, which pairs the request code with the word the
 * driver left at offset 0 after host.plot returns. run_plot_session calls plot_prepare, plot_draw
 * and plot_finish in that order and joins their replies into one list, in the order the requests
 * were sent.
 */
#include "plot_session.h"

#include <cstring>

#include "entry/plot_dispatch.h"
#include "record/record_fields.h"

namespace sim {

namespace {

PlotReply send(Host& host, Packet& p) {
    // The code is taken before host.plot, because offset 0 is read again afterwards for the
    // driver's answer.
    int16_t code = p.i16(0);
    host.plot(p);
    return {code, p.i16(0)};
}

PlotReply send_code(Host& host, int16_t code) {
    Packet p(code);
    return send(host, p);
}

double default_resolution(const Host& host) {
    // Gives 800 host units per inch only when a stored record is present and its output flags
    // select QDPX, and 1016 otherwise.
    return host.store.present && record_selects_qdpx(host.store.record) ? 800.0 : 1016.0;
}

PlotReply send_polygon(Host& host, const PlotOp& op) {
    const size_t n = op.points.size();
    std::vector<uint8_t> vertices(4 * n);
    // Each vertex takes four bytes, x then y, with two bytes copied from each uint16_t in host
    // byte order.
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(&vertices[4 * i], &op.points[i].x, 2);
        std::memcpy(&vertices[4 * i + 2], &op.points[i].y, 2);
    }
    if (op.pointer_form) {
        // The pointer refers to the local vertices buffer, which lives only until this function
        // returns, so the host has to read it during host.plot.
        Packet p(REQ_POLYGON_A, 64);
        p.set_i16(4, static_cast<int16_t>(op.number)).set_i16(6, static_cast<int16_t>(n)).set_ptr(8, vertices.data());
        return send(host, p);
    }
    // The inline form: a packet exactly as long as its vertices need.
    Packet p(REQ_POLYGON_B, 12 + 4 * n);
    // For example, three vertices give a 24-byte packet with the pen at offset 6, the count 3 at
    // offset 10 and 12 vertex bytes from offset 12.
    p.set_i16(6, static_cast<int16_t>(op.number)).set_i16(10, static_cast<int16_t>(n));
    if (n) p.set_bytes(12, vertices.data(), vertices.size());
    return send(host, p);
}

}  // namespace

PlotOp op_move(uint16_t x, uint16_t y) { return PlotOp{PlotOp::MOVE, {x, y}, 0, 0, {}, false}; }
PlotOp op_draw(uint16_t x, uint16_t y) { return PlotOp{PlotOp::DRAW, {x, y}, 0, 0, {}, false}; }
PlotOp op_lift() { return PlotOp{PlotOp::LIFT, {0, 0}, 0, 0, {}, false}; }
PlotOp op_pen(int32_t pen) { return PlotOp{PlotOp::PEN, {0, 0}, pen, 0, {}, false}; }
PlotOp op_line_type(int32_t line_type) { return PlotOp{PlotOp::LINE_TYPE, {0, 0}, line_type, 0, {}, false}; }
PlotOp op_width(double inches) { return PlotOp{PlotOp::WIDTH, {0, 0}, 0, inches, {}, false}; }
PlotOp op_polygon(int32_t pen, std::vector<HostPoint> points, bool pointer_form) {
    return PlotOp{PlotOp::POLYGON, {0, 0}, pen, 0, std::move(points), pointer_form};
}

PlotReply send_plot_op(Host& host, const PlotOp& op) {
    switch (op.kind) {
        case PlotOp::MOVE:
        case PlotOp::DRAW: {
            Packet p(op.kind == PlotOp::MOVE ? REQ_MOVE : REQ_DRAW);
            p.set_i16(4, static_cast<int16_t>(op.at.x)).set_i16(6, static_cast<int16_t>(op.at.y));
            return send(host, p);
        }
        case PlotOp::LIFT: return send_code(host, REQ_PEN_UP);
        case PlotOp::PEN:
        case PlotOp::LINE_TYPE: {
            Packet p(op.kind == PlotOp::PEN ? REQ_SELECT_PEN : REQ_LINE_TYPE);
            p.set_i16(4, static_cast<int16_t>(op.number));
            return send(host, p);
        }
        case PlotOp::WIDTH: {
            Packet p(REQ_PEN_WIDTH);
            p.set_f64(4, op.inches);
            return send(host, p);
        }
        case PlotOp::POLYGON: return send_polygon(host, op);
    }
    // Reached only for a kind outside the enum, and nothing is sent.
    return {0, 0};
}

std::vector<PlotReply> plot_prepare(Host& host, const PlotSetup& s) {
    std::vector<PlotReply> replies;
    Packet init(REQ_INIT);
    init.set_i16(4, 1).set_u8(7, 2);
    replies.push_back(send(host, init));
    replies.push_back(send_code(host, REQ_LOAD_MESSAGES));
    Packet model(REQ_MODEL_LINE_TYPES);
    model.set_u8(8, s.line_types);
    replies.push_back(send(host, model));
    Packet load(REQ_LOAD_CONFIG);
    load.set_i16(4, s.host_level).set_i32(11, s.host_window);
    replies.push_back(send(host, load));
    if (s.plot_dialog) {
        Packet area(REQ_PLOT_DIALOG, 512);
        area.set_i32(5, static_cast<int32_t>(s.host_flags));
        replies.push_back(send(host, area));
    } else {
        Packet area(REQ_PLOT_AREA, 512);
        // A resolution of 0 or below falls back to default_resolution. The same value is written
        // for both axes, at offsets 41 and 49.
        double res = s.resolution > 0 ? s.resolution : default_resolution(host);
        area.set_i32(5, static_cast<int32_t>(s.host_flags)).set_f64(9, s.area_x).set_f64(17, s.area_y);
        area.set_f64(41, res).set_f64(49, res);
        replies.push_back(send(host, area));
    }
    if (s.set_area) {
        Packet area(REQ_SET_PLOT_AREA, 512);
        area.set_i32(5, static_cast<int32_t>(s.host_flags)).set_f64(9, s.set_x).set_f64(17, s.set_y);
        replies.push_back(send(host, area));
    }
    // The hook runs after every area request and just before begin plot, so it sees the host as
    // those requests left it.
    if (s.before_begin) s.before_begin(host);
    replies.push_back(send_code(host, REQ_BEGIN_PLOT));
    return replies;
}

std::vector<PlotReply> plot_draw(Host& host, const std::vector<PlotOp>& drawing) {
    std::vector<PlotReply> replies;
    replies.reserve(drawing.size());
    for (const PlotOp& op : drawing) replies.push_back(send_plot_op(host, op));
    return replies;
}

PlotReply plot_finish(Host& host) { return send_code(host, REQ_END_PLOT); }

std::vector<PlotReply> run_plot_session(Host& host, const PlotSetup& setup, const std::vector<PlotOp>& drawing) {
    std::vector<PlotReply> replies = plot_prepare(host, setup);
    std::vector<PlotReply> drawn = plot_draw(host, drawing);
    replies.insert(replies.end(), drawn.begin(), drawn.end());
    replies.push_back(plot_finish(host));
    return replies;
}

}  // namespace sim
