// KDRunnerEvents: the scripted input of a headless run, read from a JSON file: an array of objects, each
// with the frame before which it happens (frames count from 1) and its type:
//   {"frame":10,"type":"tap","x":400,"y":200}      a touch down and up at a stage point (y up)
//   {"frame":12,"type":"key","key":"Space"}        a key pressed and released ("keyDown"/"keyUp" apart);
//                                                  block-language key names ("a", "UpArrow", "0", ...)
//   {"frame":20,"type":"answer","text":"Kodara"}   the text typed into the open question box
//   {"frame":30,"type":"button","index":0}         the button of the open dialog, counted from 0
//   {"frame":40,"type":"stop"}                     the stop button
//   {"frame":50,"type":"step"}                     the step button at a break point: the next statement
//   {"frame":60,"type":"continue"}                 the continue button: the script runs on freely
// Events of one frame keep the file's order. Owned by the headless runner; plain data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class KDRunnerEvents {
public:
    enum class Type { Tap, Key, KeyDown, KeyUp, Answer, Button, Stop, Step, Continue };
    struct Event {
        int64_t frame = 1;
        Type type = Type::Stop;
        float x = 0, y = 0;
        int32_t keyCode = 0;
        std::string text;
        int32_t index = 0;
    };

    // False with a message naming the entry for a file that cannot be read, is no JSON array, or holds
    // an entry without a frame of at least 1, of an unknown type or without that type's fields.
    bool load(const std::string& path, std::string& error);
    bool parse(const std::string& text, std::string& error);

    // The events that happen before the frame, in file order.
    std::vector<const Event*> dueAt(int64_t frame) const;
    const std::vector<Event>& all() const { return _events; }

private:
    std::vector<Event> _events;   // ordered by frame, file order within a frame
};
