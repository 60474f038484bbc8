// The window's controls, made in the page's DOM from the template's rows, with what each sends
// to the program's queue.
import { ControlId, EventKind, Kind, Note, Style } from "./page-constants.js";
import { keptTitleText, latin1Bytes } from "./page-texts.js";

// Titles hold only the characters the program allows: what is typed or pasted loses the
// others, the cursor staying where it was among what is kept.
function keepTitleCharacters(edit) {
  const { text, cursor } = keptTitleText(edit.value, edit.selectionStart);
  if (text === edit.value) return;
  edit.value = text;
  edit.setSelectionRange(cursor, cursor);
}

// Makes one control. window: post(kind, control, value) to queue an event, icons (the
// buttons' images by their Icon names), drop(files) for files dropped on the list. Gives { element, input }:
// the element placed in the dialog and the one that takes the focus and input.
export function makeControl(window, id, kind, text, styles) {
  const post = (eventKind, value) => window.post(eventKind, id, value);
  let element, input;
  switch (kind) {
    case Kind.ListBox:
      element = input = document.createElement("select");
      element.size = 2;
      element.addEventListener("change", () => post(EventKind.Command, Note.SelectionChanged));
      // The Delete key in the list does what the Remove button does.
      element.addEventListener("keydown", (e) => {
        if (e.key === "Delete" && !e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
          e.preventDefault();
          post(EventKind.Command, Note.DeleteKey);
        }
      });
      element.addEventListener("dragover", (e) => {
        if (e.dataTransfer.types.includes("Files")) {
          e.preventDefault();
          e.dataTransfer.dropEffect = "copy";
        }
      });
      element.addEventListener("drop", (e) => {
        e.preventDefault();
        window.drop([...e.dataTransfer.files]);
      });
      break;
    case Kind.PushButton:
      element = input = document.createElement("button");
      element.type = "button";
      if (styles & Style.IconImage) {
        const icon = document.createElement("span");
        icon.className = "icon";
        icon.style.backgroundImage = `url(${id === ControlId.AddFiles ? window.icons.AddFiles : window.icons.Remove})`;
        element.append(icon);
      } else {
        element.textContent = text;
      }
      element.addEventListener("click", () => post(EventKind.Command, Note.Clicked));
      break;
    case Kind.UpDown: {
      element = document.createElement("div");
      element.className = "updown";
      element.tabIndex = -1;
      for (const [delta, sign, label] of [[-1, "\u25b2", "Move up"], [1, "\u25bc", "Move down"]]) {
        const half = document.createElement("button");
        half.type = "button";
        half.tabIndex = -1;
        half.textContent = sign;
        half.setAttribute("aria-label", label);
        half.addEventListener("mousedown", (e) => e.preventDefault());
        half.addEventListener("click", () => {
          element.focus();
          window.post(EventKind.UpDown, 0, delta);
        });
        element.append(half);
      }
      element.addEventListener("keydown", (e) => {
        if (e.key === "ArrowUp" || e.key === "ArrowDown") {
          e.preventDefault();
          window.post(EventKind.UpDown, 0, e.key === "ArrowUp" ? -1 : 1);
        }
      });
      input = element;
      break;
    }
    case Kind.CheckBox:
      element = document.createElement("label");
      element.className = "check" + (styles & Style.LeftText ? " left-text" : "");
      input = document.createElement("input");
      input.type = "checkbox";
      element.append(input, document.createTextNode(text));
      input.addEventListener("click", () => post(EventKind.Command, Note.Clicked));
      break;
    case Kind.Edit:
      element = input = document.createElement("input");
      element.type = "text";
      element.spellcheck = false;
      element.autocomplete = "off";
      element.value = text;
      if (styles & Style.DigitsOnly) {
        element.inputMode = "numeric";
        element.addEventListener("beforeinput", (e) => {
          if (e.inputType === "insertText" && e.data && /[^0-9]/.test(e.data)) e.preventDefault();
        });
      }
      if (id === ControlId.Title) {
        element.addEventListener("input", () => keepTitleCharacters(element));
        element.addEventListener("blur", () => post(EventKind.Command, Note.KillFocus));
      }
      break;
    case Kind.Static:
      element = document.createElement("span");
      element.className = "static" + (styles & Style.AlignRight ? " right" : styles & Style.AlignCenter ? " center" : "");
      element.textContent = text;
      element.bytes = latin1Bytes(text);
      break;
    case Kind.GroupBox:
      element = document.createElement("div");
      element.className = "group";
      break;
  }
  if (input && kind !== Kind.UpDown) input.tabIndex = styles & Style.TabStop ? 0 : -1;
  return { element, input };
}
