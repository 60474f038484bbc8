// The working folder panel beside the window: the folder's files with their sizes, a download
// and a delete button for each, and the upload of files into the folder. Downloads are made
// from the bytes in the page: nothing leaves the browser.
import { FOLDER, exists, fileBlob, pathInFolder } from "./page-storage.js";
import { unusableNameReason } from "./page-texts.js";

export function download(name, blob) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// A file of the folder, copied once, step by step, into the Blob a download is made from.
export function folderBlob(path) {
  return fileBlob(FS.lookupPath(path, { follow: true }).node).then((copy) => copy.blob);
}

export class FolderPanel {
  // page: the page's window (tarvos-page.js), through which uploads and deletions reach the
  // program, and its modal boxes.
  constructor(page) {
    this.page = page;
  }

  refresh() {
    const list = document.getElementById("folder-files");
    const rows = [];
    let names = [];
    try {
      names = FS.readdir(FOLDER).filter((n) => n !== "." && n !== "..").sort();
    } catch (e) {
      names = [];
    }
    for (const name of names) {
      const path = pathInFolder(name);
      const stat = FS.stat(path);
      const folder = FS.isDir(stat.mode);
      const row = document.createElement("li");
      const label = document.createElement("span");
      label.className = "name";
      label.textContent = folder ? name + "/" : name;
      const size = document.createElement("span");
      size.className = "size";
      size.textContent = folder ? "folder" : stat.size.toLocaleString("en") + " bytes";
      row.append(label, size);
      if (!folder) {
        const down = document.createElement("button");
        down.type = "button";
        down.textContent = "Download";
        down.setAttribute("aria-label", "Download " + name);
        down.onclick = async () => download(name, await folderBlob(path));
        row.append(down);
      }
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "Delete";
      remove.setAttribute("aria-label", "Delete " + name);
      remove.onclick = () => this.deleteFile(name);
      row.append(remove);
      rows.push(row);
    }
    list.replaceChildren(...rows);
    document.getElementById("folder-empty").hidden = rows.length > 0;
  }

  // Deleted by the program, under the folder's lock, once the user says so.
  async deleteFile(name) {
    const answer = await this.page.modals.show({ caption: "Working folder", icon: 2, buttons: ["Yes", "No"],
      text: `Delete ${name} from the working folder?` });
    if (answer === "Yes") await this.deleteNow(name);
  }
  async deleteNow(name) {
    const refused = await this.page.deleteFromFolder(name);
    if (refused) await this.page.modals.show({ caption: "Working folder", icon: 1, text: refused });
    this.refresh();
  }

  upload() {
    const input = document.getElementById("upload-input");
    input.value = "";
    input.onchange = async () => {
      const files = [];
      for (const file of input.files) {
        if (exists(pathInFolder(file.name)) && !unusableNameReason(file.name)) {
          const answer = await this.page.modals.show({ caption: "Working folder", icon: 2, buttons: ["Yes", "No"],
            text: `${file.name} already exists in the working folder.\nDo you want to replace it?` });
          if (answer !== "Yes") continue;
        }
        files.push(file);
      }
      if (files.length) await this.page.storeUpload(await this.page.staging.stage(files));
    };
    input.click();
  }
}
